#!/usr/bin/env python3
"""Prints what an assjson export of a scene holds, one fact a line:
node NAME, mesh VERTICES FACES, material NAME R G B [TEXTURE], camera NAME,
light NAME.

Usage: python3 summarize_assjson.py FILE
"""
import json
import sys


def nodes(node, out):
    out.append('node %s' % node['name'])
    for child in node.get('children', []):
        nodes(child, out)


def main():
    with open(sys.argv[1]) as f:
        scene = json.load(f)
    out = []
    nodes(scene['rootnode'], out)
    for mesh in scene.get('meshes', []):
        out.append('mesh %d %d' % (len(mesh['vertices']) // 3, len(mesh['faces'])))
    for material in scene.get('materials', []):
        props = {p['key']: p['value'] for p in material['properties']}
        diffuse = props.get('$clr.diffuse', [0, 0, 0])
        line = 'material %s %.3f %.3f %.3f' % (props.get('?mat.name'), diffuse[0], diffuse[1], diffuse[2])
        if '$tex.file' in props:
            line += ' ' + props['$tex.file']
        out.append(line)
    for camera in scene.get('cameras', []):
        out.append('camera %s' % camera['name'])
    for light in scene.get('lights', []):
        out.append('light %s' % light['name'])
    print('\n'.join(out))


if __name__ == '__main__':
    main()
