import bpy, sys
out = sys.argv[sys.argv.index('--') + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add(size=2, location=(0, 0, 0))
cube = bpy.context.active_object
cube.name = "Body"
img = bpy.data.images.new("skin", 4, 4)
img.filepath_raw = out + ".png"
img.file_format = 'PNG'
img.save()
for name in ("SkinTex", "TopPaint"):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    cube.data.materials.append(m)
tex = cube.data.materials[0].node_tree.nodes.new('ShaderNodeTexImage')
tex.image = img
bsdf = cube.data.materials[0].node_tree.nodes['Principled BSDF']
cube.data.materials[0].node_tree.links.new(tex.outputs['Color'], bsdf.inputs['Base Color'])
for i, p in enumerate(cube.data.polygons):
    p.material_index = 1 if i == 5 else 0
bpy.ops.mesh.primitive_uv_sphere_add(segments=8, ring_count=4, location=(3, 0, 0))
child = bpy.context.active_object
child.name = "Child"
child.parent = cube
bpy.ops.object.camera_add(location=(0, -8, 2))
bpy.context.active_object.name = "Cam"
bpy.ops.object.light_add(type='POINT', location=(2, 2, 4))
bpy.context.active_object.name = "Lamp1"
bpy.ops.object.light_add(type='SPOT', location=(-2, 2, 4))
bpy.context.active_object.name = "Lamp2"
bpy.ops.object.armature_add(location=(0, 4, 0))
arm = bpy.context.active_object
arm.name = "Rig"
bpy.ops.mesh.primitive_cylinder_add(vertices=6, depth=2, location=(0, 4, 1))
skin = bpy.context.active_object
skin.name = "Skinned"
skin.shape_key_add(name="Basis")
k = skin.shape_key_add(name="Bulge")
for v in k.data:
    v.co.x *= 1.5
k.value = 0.5
k.keyframe_insert("value", frame=1)
k.value = 1.0
k.keyframe_insert("value", frame=10)
skin.parent = arm
mod = skin.modifiers.new("Armature", 'ARMATURE')
mod.object = arm
g = skin.vertex_groups.new(name="Bone")
g.add([v.index for v in skin.data.vertices], 0.75, 'REPLACE')
cube.keyframe_insert("location", frame=1)
cube.location.z = 2
cube.keyframe_insert("location", frame=48)
bpy.context.scene.frame_end = 48
bpy.ops.export_scene.fbx(filepath=out, path_mode='COPY', embed_textures=False, bake_anim=True)
