# Builds two small scenes in Blender and exports them as binary FBX (and the
# first as OBJ too): two red glass cubes of alpha 0.25 and 0.5, and two cubes
# whose materials have names longer than 16 characters.
# Usage: blender -b --factory-startup --python blender_glass.py -- OUT_FOLDER
import os
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]


def cube(name, location, material_name, colour, alpha):
    bpy.ops.mesh.primitive_cube_add(size=1.0, location=location)
    obj = bpy.context.active_object
    obj.name = name
    obj.data.name = name + "Mesh"
    material = bpy.data.materials.new(material_name)
    material.use_nodes = True
    material.blend_method = "BLEND"
    bsdf = material.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = colour
    bsdf.inputs["Alpha"].default_value = alpha
    material.diffuse_color = colour
    obj.data.materials.append(material)


def export_fbx(path):
    bpy.ops.export_scene.fbx(filepath=path, use_selection=False, object_types={"MESH"}, bake_anim=False,
                             path_mode="STRIP")


bpy.ops.wm.read_factory_settings(use_empty=True)
cube("Quarter", (0.0, 0.0, 0.0), "RedGlass25", (1.0, 0.0, 0.0, 1.0), 0.25)
cube("Half", (2.0, 0.0, 0.0), "RedGlass50", (1.0, 0.0, 0.0, 1.0), 0.5)
export_fbx(os.path.join(out, "glass.fbx"))
bpy.ops.wm.obj_export(filepath=os.path.join(out, "glass.obj"), export_selected_objects=False, path_mode="STRIP")

bpy.ops.wm.read_factory_settings(use_empty=True)
cube("Ten", (0.0, 0.0, 0.0), "Material Number 10", (1.0, 0.0, 0.0, 1.0), 1.0)
cube("Eleven", (2.0, 0.0, 0.0), "Material Number 11", (0.0, 0.0, 1.0, 1.0), 1.0)
export_fbx(os.path.join(out, "long-names.fbx"))
