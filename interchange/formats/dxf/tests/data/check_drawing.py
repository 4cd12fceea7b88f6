"""Reads a DXF drawing with ezdxf, audits it and prints what it holds.

Usage: check_drawing.py <file>
Prints "audit <errors> <fixes>", then per layer "layer <name> <colour>", then
one line per polyface face: "face <layer>|x y z x y z ..." (file order).
"""
import sys

import ezdxf


def main():
    doc = ezdxf.readfile(sys.argv[1])
    auditor = doc.audit()
    print("audit %d %d" % (len(auditor.errors), len(auditor.fixes)))
    for layer in doc.layers:
        print("layer %s %d" % (layer.dxf.name, layer.dxf.color))
    for entity in doc.modelspace():
        if entity.dxftype() == "POLYLINE" and entity.is_poly_face_mesh:
            for face in entity.faces():
                points = [vertex.dxf.location for vertex in face[:-1]]
                print("face %s|%s" % (entity.dxf.layer,
                                      " ".join("%.6f %.6f %.6f" % tuple(p) for p in points)))


if __name__ == "__main__":
    main()
