# Run by the PC2 tests inside the 3D suite in background mode:
#   blender -b --factory-startup --python blender_pc2.py -- export OUT.pc2 OUT.json
#     animates a small mesh by a shape key, writes its evaluated vertex
#     positions per frame (frames 1-5) as JSON and exports the frames with the
#     bundled PC2 export add-on;
#   blender -b --factory-startup --python blender_pc2.py -- apply IN.pc2 OUT.json
#     applies IN.pc2 through a Mesh Cache modifier to a mesh of as many
#     vertices and writes the evaluated positions at every sample as JSON.
import json
import struct
import sys

import addon_utils
import bpy

args = sys.argv[sys.argv.index("--") + 1:]
mode, pc2_path, json_path = args[0], args[1], args[2]

for ob in list(bpy.data.objects):
    bpy.data.objects.remove(ob, do_unlink=True)
scene = bpy.context.scene


def make_mesh(count):
    verts = [(0.5 * i, 0.25 * (i % 3), -0.125 * i) for i in range(count)]
    me = bpy.data.meshes.new("m")
    me.from_pydata(verts, [], [])
    ob = bpy.data.objects.new("o", me)
    scene.collection.objects.link(ob)
    bpy.context.view_layer.objects.active = ob
    ob.select_set(True)
    return ob


def positions(ob):
    depsgraph = bpy.context.evaluated_depsgraph_get()
    evaluated = ob.evaluated_get(depsgraph)
    me = evaluated.to_mesh()
    out = [c for v in me.vertices for c in (v.co.x, v.co.y, v.co.z)]
    evaluated.to_mesh_clear()
    return out


if mode == "export":
    ob = make_mesh(6)
    ob.shape_key_add(name="Basis")
    key = ob.shape_key_add(name="move")
    for i, point in enumerate(key.data):
        point.co = (point.co.x + 1.0 + i, point.co.y - 0.5 * i, point.co.z + 0.75)
    key.value = 0.0
    key.keyframe_insert("value", frame=1)
    key.value = 1.0
    key.keyframe_insert("value", frame=5)
    frames = []
    for f in range(1, 6):
        scene.frame_set(f)
        frames.append(positions(ob))
    addon_utils.enable("io_export_pc2", default_set=True)
    result = bpy.ops.export_shape.pc2(filepath=pc2_path, rot_x90=False, world_space=False, apply_modifiers=True,
                                      range_start=1, range_end=5, sampling="1")
    if result != {"FINISHED"}:
        sys.exit(2)
else:
    with open(pc2_path, "rb") as f:
        _, _, count, _, _, samples = struct.unpack("<12siiffi", f.read(32))
    ob = make_mesh(count)
    mod = ob.modifiers.new("cache", "MESH_CACHE")
    mod.cache_format = "PC2"
    mod.filepath = pc2_path
    mod.frame_start = 0.0
    frames = []
    for f in range(samples):
        scene.frame_set(f)
        frames.append(positions(ob))

with open(json_path, "w") as f:
    json.dump(frames, f)
