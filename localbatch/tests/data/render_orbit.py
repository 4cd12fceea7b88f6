# Renders the orbit photo set of the local batch tests: a sphere of radius 1
# at the origin resting on a ground disc (z = -1, radius 3), both painted with
# view-independent procedural textures (emission only, so that no lighting or
# sampling noise differs between views), seen by cameras on an arc of 240
# degrees around it, 30 degrees above the ground. Writes <out>/orbit_NN.jpg and <out>/truth.txt.
#
#   blender -b --factory-startup --python render_orbit.py -- <out> [count] [width] [height]
#
# truth.txt: one line per photo, "name cx cy cz r00 r01 r02 r10 ... r22 focal",
# the camera centre, the camera-to-world rotation of a camera looking along +z
# with y down (rows in order) and the focal length in pixels. Exiftool then
# gives the photos the Exif make, model and focal lengths (real and 35 mm
# equivalent: the sensor is 36 mm wide) that the client's photo intake reads.
import math
import os
import subprocess
import sys

import bpy
from mathutils import Matrix, Vector

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
out = os.path.abspath(argv[0] if argv else "orbit")
count = int(argv[1]) if len(argv) > 1 else 16
width = int(argv[2]) if len(argv) > 2 else 640
height = int(argv[3]) if len(argv) > 3 else 480
os.makedirs(out, exist_ok=True)

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 16
scene.cycles.use_denoising = False
scene.cycles.seed = 1
scene.render.resolution_x = width
scene.render.resolution_y = height
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "JPEG"
scene.render.image_settings.quality = 92
scene.view_settings.view_transform = "Standard"

world = bpy.data.worlds.new("World")
world.use_nodes = True
world.node_tree.nodes["Background"].inputs[0].default_value = (0.18, 0.18, 0.18, 1)
scene.world = world

bpy.ops.mesh.primitive_ico_sphere_add(subdivisions=6, radius=1.0, location=(0, 0, 0))
sphere = bpy.context.active_object
bpy.ops.object.shade_smooth()

def emission_material(name, scale, detail, roughness, stops, voronoi_scale=None):
    """A material that shows a colour ramp over 3D noise (multiplied by
    Voronoi cell colours when voronoi_scale is given) as it is, unlit."""
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    links = material.node_tree.links
    nodes.clear()
    output = nodes.new("ShaderNodeOutputMaterial")
    emission = nodes.new("ShaderNodeEmission")
    coordinates = nodes.new("ShaderNodeTexCoord")
    noise = nodes.new("ShaderNodeTexNoise")
    noise.inputs["Scale"].default_value = scale
    noise.inputs["Detail"].default_value = detail
    noise.inputs["Roughness"].default_value = roughness
    ramp = nodes.new("ShaderNodeValToRGB")
    elements = ramp.color_ramp.elements
    for i, (position, colour) in enumerate(stops):
        element = elements[i] if i < 2 else elements.new(position)
        element.position, element.color = position, colour
    links.new(coordinates.outputs["Object"], noise.inputs["Vector"])
    links.new(noise.outputs["Fac"], ramp.inputs["Fac"])
    colour = ramp.outputs["Color"]
    if voronoi_scale is not None:
        voronoi = nodes.new("ShaderNodeTexVoronoi")
        voronoi.inputs["Scale"].default_value = voronoi_scale
        mix = nodes.new("ShaderNodeMixRGB")
        mix.blend_type = "MULTIPLY"
        mix.inputs["Fac"].default_value = 0.7
        links.new(coordinates.outputs["Object"], voronoi.inputs["Vector"])
        links.new(colour, mix.inputs["Color1"])
        links.new(voronoi.outputs["Color"], mix.inputs["Color2"])
        colour = mix.outputs["Color"]
    links.new(colour, emission.inputs["Color"])
    links.new(emission.outputs["Emission"], output.inputs["Surface"])
    return material


sphere.data.materials.append(
    emission_material("Painted", 6.0, 8.0, 0.6,
                      [(0.3, (0.05, 0.05, 0.3, 1)), (0.7, (1.0, 0.9, 0.5, 1)), (0.5, (0.8, 0.15, 0.1, 1))], 14.0))

bpy.ops.mesh.primitive_circle_add(vertices=128, radius=3.0, fill_type="NGON", location=(0, 0, -1))
ground = bpy.context.active_object
ground.data.materials.append(
    emission_material("Floor", 3.0, 10.0, 0.65, [(0.35, (0.02, 0.15, 0.05, 1)), (0.65, (0.9, 0.95, 0.8, 1))]))

camera_data = bpy.data.cameras.new("Camera")
camera_data.lens = 28.0
camera_data.sensor_fit = "HORIZONTAL"
camera_data.sensor_width = 36.0
camera = bpy.data.objects.new("Camera", camera_data)
scene.collection.objects.link(camera)
scene.camera = camera
focal = camera_data.lens / camera_data.sensor_width * width

lines = []
radius = 5.0
for i in range(count):
    azimuth = math.radians(240.0) * i / (count - 1)
    elevation = math.radians(30.0)
    centre = Vector((radius * math.cos(elevation) * math.cos(azimuth), radius * math.cos(elevation) * math.sin(azimuth),
                     radius * math.sin(elevation)))
    camera.location = centre
    camera.rotation_euler = (-centre).to_track_quat("-Z", "Y").to_euler()
    bpy.context.view_layer.update()
    name = "orbit_%02d.jpg" % i
    scene.render.filepath = os.path.join(out, name)
    bpy.ops.render.render(write_still=True)
    # Blender's camera looks along -z with y up: flip y and z.
    rotation = camera.matrix_world.to_3x3() @ Matrix(((1, 0, 0), (0, -1, 0), (0, 0, -1)))
    values = [centre.x, centre.y, centre.z] + [rotation[r][c] for r in range(3) for c in range(3)] + [focal]
    lines.append(name + " " + " ".join("%.9f" % v for v in values))

with open(os.path.join(out, "truth.txt"), "w") as f:
    f.write("# name cx cy cz r00 r01 r02 r10 r11 r12 r20 r21 r22 focal; sphere centre 0 0 0 radius 1; ground disc z -1 radius 3\n")
    f.write("\n".join(lines) + "\n")

subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=Vexholm", "-Model=Orbit %d" % width,
                "-FocalLength=%g" % camera_data.lens, "-FocalLengthIn35mmFormat=%g" % camera_data.lens] +
               [os.path.join(out, "orbit_%02d.jpg" % i) for i in range(count)], check=True)
