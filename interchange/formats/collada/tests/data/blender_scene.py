# Builds a small Z-up scene in Blender, exports it as COLLADA and writes a
# description of what the export should hold.
# Usage: blender -b --factory-startup --python blender_scene.py -- out.dae facts.txt
import sys

import bpy

dae_path, facts_path = sys.argv[sys.argv.index("--") + 1:][:2]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.frame_start, scene.frame_end = 1, 25

# A hierarchy: a parent empty with a child cube, keyed translation on the parent.
parent = bpy.data.objects.new("Parent", None)
scene.collection.objects.link(parent)
parent.location = (1.0, 2.0, 3.0)
parent.rotation_euler = (0.1, 0.2, 0.3)
parent.keyframe_insert("location", frame=1)
parent.location = (4.0, 2.0, 3.0)
parent.keyframe_insert("location", frame=25)
parent.location = (1.0, 2.0, 3.0)

bpy.ops.mesh.primitive_cube_add(size=2.0, location=(0.0, 0.0, 1.0))
cube = bpy.context.active_object
cube.name = "Cube"
cube.data.name = "CubeMesh"
cube.parent = parent
cube.scale = (1.0, 2.0, 0.5)

# A textured material.
image = bpy.data.images.new("checker", 8, 8)
image.filepath_raw = "//checker.png"
image.file_format = "PNG"
material = bpy.data.materials.new("Painted")
material.use_nodes = True
tex = material.node_tree.nodes.new("ShaderNodeTexImage")
tex.image = image
bsdf = material.node_tree.nodes["Principled BSDF"]
material.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
cube.data.materials.append(material)

# Camera, sun and spot lights.
camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("CameraData"))
scene.collection.objects.link(camera)
camera.location = (7.0, -6.0, 5.0)
camera.rotation_euler = (1.1, 0.0, 0.8)
sun = bpy.data.objects.new("Sun", bpy.data.lights.new("SunData", "SUN"))
scene.collection.objects.link(sun)
sun.location = (0.0, 0.0, 10.0)
sun.rotation_euler = (0.5, 0.2, 0.0)
spot = bpy.data.objects.new("Spot", bpy.data.lights.new("SpotData", "SPOT"))
scene.collection.objects.link(spot)
spot.location = (3.0, 3.0, 4.0)
spot.rotation_euler = (0.7, 0.0, 2.0)

# An armature with two bones skinning a bar mesh.
armature_data = bpy.data.armatures.new("RigData")
rig = bpy.data.objects.new("Rig", armature_data)
scene.collection.objects.link(rig)
rig.location = (-3.0, 0.0, 0.0)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
lower = armature_data.edit_bones.new("Lower")
lower.head, lower.tail = (0.0, 0.0, 0.0), (0.0, 0.0, 1.0)
upper = armature_data.edit_bones.new("Upper")
upper.head, upper.tail = (0.0, 0.0, 1.0), (0.0, 0.0, 2.0)
upper.parent = lower
bpy.ops.object.mode_set(mode="OBJECT")
bpy.ops.mesh.primitive_cube_add(size=1.0, location=(-3.0, 0.0, 1.0))
bar = bpy.context.active_object
bar.name = "Bar"
bar.data.name = "BarMesh"
bar.scale = (0.2, 0.2, 1.0)
bpy.ops.object.transform_apply(location=False, rotation=False, scale=True)
bar.parent = rig
bar.matrix_parent_inverse = rig.matrix_world.inverted()
lower_group = bar.vertex_groups.new(name="Lower")
upper_group = bar.vertex_groups.new(name="Upper")
weights = {}
for vertex in bar.data.vertices:
    z = (bar.matrix_world @ vertex.co).z
    w = 1.0 if z < 1.0 else 0.25
    lower_group.add([vertex.index], w, "REPLACE")
    upper_group.add([vertex.index], 1.0 - w, "REPLACE")
modifier = bar.modifiers.new("Armature", "ARMATURE")
modifier.object = rig

scene.frame_set(1)
bpy.context.view_layer.update()
bpy.ops.wm.collada_export(filepath=dae_path, apply_modifiers=False, include_armatures=True,
                          include_animations=True, selected=False)

def triangles(mesh):
    return sum(len(p.vertices) - 2 for p in mesh.polygons)

# One line per fact, space-separated, for the test to compare with:
#   object <name> <parent or -> <type> <16 world matrix numbers, row by row> <triangles>
#   material <name> / image <name> / weights <group> <vertices with a weight>
with open(facts_path, "w") as out:
    for obj in scene.objects:
        numbers = " ".join("%.9g" % value for row in obj.matrix_world for value in row)
        count = triangles(obj.data) if obj.type == "MESH" else 0
        out.write("object %s %s %s %s %d\n" % (obj.name, obj.parent.name if obj.parent else "-", obj.type,
                                               numbers, count))
    for m in bpy.data.materials:
        out.write("material %s\n" % m.name)
    for i in bpy.data.images:
        out.write("image %s\n" % i.name)
    for g in bar.vertex_groups:
        n = sum(1 for v in bar.data.vertices for e in v.groups if e.group == g.index and e.weight > 0)
        out.write("weights %s %d\n" % (g.name, n))
