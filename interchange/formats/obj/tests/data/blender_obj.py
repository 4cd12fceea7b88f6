"""Blender's OBJ import as an outside peer (run by blender -b --python).

blender_obj.py -- <file>: imports the file with groups as objects and prints
"OBJECT <name> <polygon count> <material names>" per mesh object and
"IMAGE <file name> <1 when its pixels loaded, else 0>" per image.
"""
import os
import sys

import addon_utils
import bpy


def main():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    # The add-on importer splits "g" groups into objects; the built-in one of
    # this release splits only "o" objects.
    addon_utils.enable("io_scene_obj", default_set=True)
    bpy.ops.import_scene.obj(filepath=sys.argv[-1], use_split_objects=False, use_split_groups=True)
    for obj in sorted(bpy.data.objects, key=lambda o: o.name):
        if obj.type == "MESH":
            names = ",".join(m.name for m in obj.data.materials if m)
            print("OBJECT %s %d %s" % (obj.name, len(obj.data.polygons), names))
    for image in bpy.data.images:
        loaded = image.has_data or image.size[0] > 0
        print("IMAGE %s %d" % (os.path.basename(image.filepath), 1 if loaded else 0))


main()
