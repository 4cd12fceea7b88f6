"""Blender side of the DXF cross-checks (run by blender -b --python).

blender_dxf.py -- export <file>: makes a cube "Box" and a plane "Plate",
  writes them with Blender's DXF export add-on as 3DFACEs and prints each
  polygon as "FACE x y z x y z ..." in world coordinates.
blender_dxf.py -- import <file>: reads the file with Blender's DXF import
  add-on and prints "MESH <name> <polygon count>" per mesh object.
"""
import sys

import addon_utils
import bpy


def main():
    mode, path = sys.argv[-2], sys.argv[-1]
    bpy.ops.wm.read_factory_settings(use_empty=True)
    if mode == "export":
        addon_utils.enable("io_export_dxf", default_set=True)
        bpy.ops.mesh.primitive_cube_add(size=2, location=(1, 2, 3))
        bpy.context.active_object.name = "Box"
        bpy.ops.mesh.primitive_plane_add(size=1, location=(-2, 0, 0))
        bpy.context.active_object.name = "Plate"
        bpy.ops.object.select_all(action="SELECT")
        bpy.ops.export.dxf(filepath=path, onlySelected=False, mesh_as="3DFACEs")
        for obj in bpy.data.objects:
            world = obj.matrix_world
            for polygon in obj.data.polygons:
                corners = [world @ obj.data.vertices[i].co for i in polygon.vertices]
                print("FACE " + " ".join("%.6f %.6f %.6f" % tuple(c) for c in corners))
    else:
        addon_utils.enable("io_import_dxf", default_set=True)
        bpy.ops.import_scene.dxf(filepath=path)
        for obj in bpy.data.objects:
            if obj.type == "MESH":
                print("MESH %s %d" % (obj.name, len(obj.data.polygons)))


main()
