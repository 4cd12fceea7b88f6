"""Writes the DXF reader's test drawings with ezdxf, with the world
coordinates of every face as ezdxf computes them.

Usage: make_drawings.py <folder> <version: R12 or R2010>
Writes <folder>/drawing.dxf and <folder>/faces.txt, one face a line:
"<layer>|x y z x y z ..." (three or four corners, in file order).
"""
import sys

import ezdxf
from ezdxf.math import Vec3


def main():
    folder, version = sys.argv[1], sys.argv[2]
    doc = ezdxf.new(version)
    doc.layers.add("White", color=2)
    doc.layers.add("Wall A", color=1)
    wall_b = doc.layers.add("Wall B", color=3)
    wall_b.off()
    doc.layers.add("Roof", color=5)
    doc.layers.add("Furniture", color=6)
    msp = doc.modelspace()
    # The first face's colour is 7 (white), given on the entity.
    msp.add_3dface([(0, 0, 5), (1, 0, 5), (1, 1, 5)], dxfattribs={"layer": "White", "color": 7})
    # Two quads sharing an edge, and a triangle (fourth corner = third).
    msp.add_3dface([(0, 0, 0), (2, 0, 0), (2, 0, 3), (0, 0, 3)], dxfattribs={"layer": "Wall A"})
    msp.add_3dface([(2, 0, 0), (4, 0, 1), (4, 0, 3), (2, 0, 3)], dxfattribs={"layer": "Wall A"})
    msp.add_3dface([(0, 1, 0), (0, 3, 0), (0, 3, 2)], dxfattribs={"layer": "Wall B"})
    mesh = msp.add_polyface(dxfattribs={"layer": "Roof"})
    mesh.append_face([(0, 0, 3), (4, 0, 3), (4, 4, 4), (0, 4, 4)])
    mesh.append_face([(4, 0, 3), (6, 0, 2), (4, 4, 4)])
    mesh.optimize()
    block = doc.blocks.new(name="Chair", base_point=(1, 2, 0))
    block.add_3dface([(1, 2, 0), (2, 2, 0), (2, 3, 1), (1, 3, 1)], dxfattribs={"layer": "Furniture"})
    msp.add_line((0, 0, 0), (5, 5, 5), dxfattribs={"layer": "Lines"})
    insert = msp.add_blockref("Chair", (10, 20, 0),
                              dxfattribs={"xscale": 2, "yscale": 3, "zscale": 1, "rotation": 30})
    doc.saveas(folder + "/drawing.dxf")

    lines = []

    def add(layer, points):
        lines.append(layer + "|" + " ".join("%.12f %.12f %.12f" % tuple(Vec3(p)) for p in points))

    for entity in msp:
        kind = entity.dxftype()
        if kind == "3DFACE":
            corners = [entity.dxf.vtx0, entity.dxf.vtx1, entity.dxf.vtx2, entity.dxf.vtx3]
            if Vec3(corners[2]).isclose(Vec3(corners[3])):
                corners = corners[:3]
            add(entity.dxf.layer, corners)
        elif kind == "POLYLINE":
            for face in entity.faces():
                add(entity.dxf.layer, [vertex.dxf.location for vertex in face[:-1]])
        elif kind == "INSERT":
            for virtual in entity.virtual_entities():
                corners = [virtual.dxf.vtx0, virtual.dxf.vtx1, virtual.dxf.vtx2, virtual.dxf.vtx3]
                add("Chair", corners)
    with open(folder + "/faces.txt", "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
