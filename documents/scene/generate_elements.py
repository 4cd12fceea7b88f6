#!/usr/bin/env python3
"""Generates the element classes of the scene document and the per-tag rules
of its reader from the tables below.

Run from anywhere: python3 documents/scene/generate_elements.py
It rewrites the generated files in generated/ beside this script (each begins with a
"generated, do not edit" line). Hand-written parts (the document, the
reader's driver, and the elements whose content or omission is special) live
in their own files and are declared here through `extra`.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
BANNER = "// generated, do not edit: documents/scene/generate_elements.py\n"

# ---------------------------------------------------------------- word tables
WORDS = {
    "ImageRotation": ["n", "r90cw", "r180", "r90ccw"],
    "LensKind": ["recti", "feff", "fefs", "fec", "fecs", "sunex"],
    "DistortionLaw": ["disto3d", "disto234d", "disto35d", "disto3i", "disto234i", "disto35i"],
    "ImageKind": ["pln", "cube", "cyl", "ccyl", "sph", "nadir"],
    "Interlace": ["n", "e", "o"],
    "LocatorKind": ["n", "k", "p", "a"],
    "Axis": ["x", "y", "z"],
    "Status": ["k", "c", "v", "i", "u", "s"],
    "FilmBackUnit": ["mm", "in"],
    "LutChannel": ["l", "r", "g", "b"],
    "CubeFace": ["na", "f", "r", "b", "l", "u", "d"],
    "MarkerKind": ["b", "i", "a", "e", "p", "s", "m", "f"],
    "MarkerDimension": ["2d", "3d"],
    "TrackingMode": ["n", "fw", "bw", "bd"],
    "ConstraintKind": ["f", "pan", "pln", "d", "fix", "pos"],
    "ConstraintState": ["u", "e", "k"],
    "RelationKind": ["x", "y", "z", "c", "a", "p", "d"],
    "ContourSpace": ["p2d", "p3d"],
    "MaskChannel": ["a", "r", "g", "b"],
    "PanoramaFormat": ["qt4", "qt5", "ve3v", "vrml", "cube", "cyl", "ccyl", "sph", "pln",
                       "ivpsph", "ivpcyl", "ivpcube"],
    "ImageFormat": ["jpg", "psd", "iff", "pic", "png", "ppm", "sgi", "tga", "tif", "ivp", "spiv",
                    "exr", "hdr"],
    "Level": ["none", "normal", "more", "most"],
    "RenderingMode": ["smart", "blnd", "warp", "ext"],
    "Interpolation": ["nearest", "bilinear", "bicubic", "mitchell", "lanczos3", "lanczos4",
                      "lanczos5"],
    "Naming": ["num", "dn"],
    "Projection": ["pln", "cyl", "sph"],
    "HotSpotTarget": ["same", "new", "name", "plug", "play"],
    "UrlKind": ["http", "mail", "ftp", "other"],
    "XrefKind": ["refproject", "markers2D", "locators", "l_colors", "mesh"],
    "LinearUnit": ["mm", "cm", "m", "km", "in", "ft", "yd", "mi"],
    "AngularUnit": ["deg", "rad"],
    "UpAxis": ["xvector", "yvector", "zvector", "mxvector", "myvector", "mzvector"],
}


class A:
    """One attribute: xml name, member name, kind, default, write condition
    ('ne': when not the default, 'always'), rounding, word table, fallback;
    for a list, faces=True when its ranges end at the parent mesh's faces."""

    def __init__(self, xml, member, kind, default=None, cond="ne", rnd=0, words=None, fb=None, faces=False):
        self.xml, self.member, self.kind, self.cond, self.rnd = xml, member, kind, cond, rnd
        self.words, self.fb, self.faces = words, fb, faces
        if default is None:
            default = {"str": "", "real": 0.0, "bool": False, "list": None, "clist": None}.get(kind, 0)
        self.default = default
        if kind == "word":
            assert words in WORDS, words
            assert fb is not None


class C:
    """One kind of child: tag, kind name, 'list', 'one' or 'pair:<group>'."""

    def __init__(self, tag, name, how, custom_getter=False):
        self.tag, self.name, self.how, self.custom_getter = tag, name, how, custom_getter


class E:
    def __init__(self, tag, cls, family, attrs=(), children=(), omit_default=False, extra="",
                 index=None, comment=""):
        self.tag, self.cls, self.family = tag, cls, family
        self.attrs, self.children = list(attrs), list(children)
        self.omit_default, self.extra, self.index, self.comment = omit_default, extra, index, comment


def xyz(default=0.0, rnd=0, cond="ne"):
    return [A("x", "X", "real", default, cond, rnd), A("y", "Y", "real", default, cond, rnd),
            A("z", "Z", "real", default, cond, rnd)]


CUSTOM_OMIT = "  bool IsOmitted() const override;\n"
SAMPLED_TEXT = """  bool IsOmitted() const override;
  bool HasText() const override;
  void WriteText(CxmlFormatter& formatter) const override;
  void AddText(std::u16string_view text) override;
"""

ELEMENTS = [
    # ---- value elements
    E("VSTR", "CdnmlStringValue", "CdnmlValues", [A("n", "Name", "str", cond="always"),
                                                   A("v", "Value", "str", cond="always")]),
    E("VREAL", "CdnmlRealValue", "CdnmlValues", [A("n", "Name", "str", cond="always"),
                                                  A("v", "Value", "real", cond="always")]),
    E("VINT", "CdnmlIntegerValue", "CdnmlValues", [A("n", "Name", "str", cond="always"),
                                                    A("v", "Value", "uint_of_int", cond="always")]),
    E("VBOOL", "CdnmlBooleanValue", "CdnmlValues", [A("n", "Name", "str", cond="always"),
                                                     A("v", "Value", "bool", cond="always")]),
    E("VCLR", "CdnmlColorValue", "CdnmlValues", [A("n", "Name", "str", cond="always"),
                                                  A("r", "Red", "byte", cond="always"),
                                                  A("g", "Green", "byte", cond="always"),
                                                  A("b", "Blue", "byte", cond="always")]),
    E("VBLOB", "CdnmlBinaryObject", "CdnmlValues",
      [A("n", "Name", "str", cond="always"), A("s", "Size", "int", cond="always")],
      extra=SAMPLED_TEXT + """
  // The decoded bytes.
  const std::vector<std::uint8_t>& GetData() const { return m_data; }
  void SetData(std::vector<std::uint8_t> data) { m_data = std::move(data); m_decoderState = 0; }

private:
  std::vector<std::uint8_t> m_data;
  int m_decoderState = 0;          // characters of the current base64 group seen, 0 to 3
  std::uint8_t m_accumulator = 0;  // bits of the byte being decoded
""", comment="A named block of bytes, written as base64 in a CDATA section; not written when it holds no byte or its size is 0."),
    # ---- scene objects, transforms, meshes, rulers
    E("SOBJ", "CdnmlSceneObject", "CdnmlSceneObjects", [A("i", "Id", "id"), A("n", "Name", "str")],
      [C("XF", "Transform", "list", custom_getter=True), C("CMESH", "CompactMesh", "one"),
       C("MESH", "Mesh", "one"), C("LINE", "Line", "one"), C("SOBJ", "SceneObject", "list"),
       C("L", "Locator", "list")], index="SceneObject",
      extra="""  // The transform at the index, or, past the last one, a shared transform
  // with no component (never null; the shared one must not be changed).
  const CdnmlTransform* GetTransform(std::size_t index) const;
""", comment="One node of the scene: a group, a mesh, a compact mesh or a polyline."),
    E("XF", "CdnmlTransform", "CdnmlSceneObjects", [A("t", "Type", "int")],
      [C("T", "Translation", "one"), C("R", "Rotation", "one"), C("S", "Scaling", "one"),
       C("RP", "RotationPivot", "one"), C("RPC", "RotationCompensation", "one"),
       C("RA", "RotationAxis", "one"), C("SP", "ScalingPivot", "one"),
       C("SPC", "ScalingCompensation", "one")], extra=CUSTOM_OMIT,
      comment="A transform made of optional components; not written when every component is default."),
    E("MESH", "CdnmlMesh", "CdnmlSceneObjects", [A("m", "Mode", "int")],
      [C("V", "Vertex", "list"), C("TC", "TextureCoordinate", "list"), C("F", "Face", "list"),
       C("N", "Normal", "list"), C("SE", "SharpEdge", "list"), C("MG", "MaterialGroup", "list")],
      comment="A polygon mesh; faces refer to vertices, normals and texture coordinates by number from 1."),
    E("F", "CdnmlFace", "CdnmlSceneObjects",
      [A("v", "VertexIndex", "list", cond="always"), A("n", "NormalIndex", "list", cond="always"),
       A("t", "TextureIndex", "list")]),
    E("SE", "CdnmlSharpEdge", "CdnmlSceneObjects", [A("v", "VertexIndex", "list")], extra=CUSTOM_OMIT),
    E("MG", "CdnmlMaterialGroup", "CdnmlSceneObjects",
      [A("m", "MaterialId", "int", cond="always"), A("f", "FaceIndex", "clist", cond="always", faces=True)]),
    E("MTL", "CdnmlMaterial", "CdnmlSceneObjects",
      [A("i", "Id", "id"), A("n", "Name", "str"), A("a", "Opacity", "real", 1.0)],
      [C("C", "Color", "pair:look"), C("MAP", "TextureMap", "pair:look")], index="Material",
      comment="A material: a colour or a texture map, whichever was created first."),
    E("RULER", "CdnmlRuler", "CdnmlSceneObjects", [A("n", "Name", "str")],
      [C("XF", "Transform", "one"), C("V", "Vertex", "list")]),
    # ---- shots
    E("SHOT", "CdnmlShot", "CdnmlShots",
      [A("i", "Id", "id"), A("n", "Name", "str"), A("ci", "CameraInfoId", "int"),
       A("w", "Width", "int", cond="always"), A("h", "Height", "int", cond="always"),
       A("vup", "Rotation", "word", 1, words="ImageRotation", fb=1), A("z", "Z", "real"),
       A("tf", "Tf", "bool", True), A("row", "Row", "real", rnd=1000),
       A("col", "Column", "real", rnd=1000), A("sync", "Sync", "bool"),
       A("tick", "Tick", "real", rnd=1000), A("ref", "Ref", "bool")],
      [C("TRNG", "TimeRange", "one"), C("CFRM", "CameraFrame", "list"),
       C("IPLN", "ImagePlane", "one"), C("MPLN", "MaskPlane", "one")], index="Shot",
      comment="One photo (or image sequence) of the project with the camera that took it."),
    E("CFRM", "CdnmlCameraFrame", "CdnmlShots",
      [A("n", "Name", "str"), A("type", "Type", "word", 1, words="LensKind", fb=1),
       A("t", "Time", "int"), A("cf", "Valid", "bool"),
       A("fovx", "Fov", "real", cond="always"), A("rd", "RadialDistortion", "real"),
       A("rd2", "RadialDistortion2", "real"), A("rd3", "RadialDistortion3", "real"),
       A("hd", "Hd", "real", -1.0), A("pr", "PixelRatio", "real", 1.0),
       A("ppx", "PrincipalPointX", "real", 0.5), A("ppy", "PrincipalPointY", "real", 0.5),
       A("radius", "Radius", "real"),
       A("distoType", "DistortionType", "word", 1, words="DistortionLaw", fb=1)],
      [C("T", "Translation", "one"), C("R", "Rotation", "one")],
      comment="The camera of one frame: intrinsic parameters, position and orientation."),
    E("IPLN", "CdnmlImagePlane", "CdnmlShots",
      [A("k", "Kind", "word", 1, words="ImageKind", fb=1), A("img", "Image", "str"),
       A("hash", "Hash", "str"), A("b", "FirstFrame", "int"), A("e", "LastFrame", "int"),
       A("s", "Step", "int", 1), A("cf", "CurrentFrame", "uint_of_int", -1),
       A("im", "InterlaceMode", "word", 1, words="Interlace", fb=1),
       A("g", "G", "real", 1.0, rnd=100), A("d", "D", "real"), A("eb", "Eb", "real", 1.0)],
      [C("IFRM", "ImageFrame", "list"), C("EQLZ", "Equalization", "one"), C("EXIF", "Exif", "list")],
      comment="The image source of a shot."),
    E("EQLZ", "CdnmlEqualizationFunction", "CdnmlShots", [A("b", "Gain", "real")],
      [C("EQPR", "PairFunction", "list")]),
    E("EQPR", "CdnmlPairEqualizationFunc", "CdnmlShots",
      [A("i", "Id", "id", cond="always"), A("ml", "Level", "real", -1.0, "always", 100),
       A("w", "Width", "int", cond="always"), A("h", "Height", "int", cond="always"),
       A("x", "X", "real", cond="always", rnd=100), A("y", "Y", "real", cond="always", rnd=100),
       A("dx", "Dx", "real", cond="always", rnd=100000000),
       A("dy", "Dy", "real", cond="always", rnd=100000000)],
      [C("LUT", "LookupTable", "list")], index="PairEqualizationFunc"),
    # ---- locators, reference and calibration systems, animation
    E("L", "CdnmlLocator", "CdnmlLocators",
      [A("i", "Id", "id"), A("n", "Name", "str"),
       A("u", "Kind", "word", 3, words="LocatorKind", fb=3), A("a", "Automatic", "bool"),
       A("d", "D", "bool", True), A("s", "S", "real", 1.0), A("v", "ShotId", "clist")],
      [C("P", "Position", "list"), C("C", "Color", "one")], index="Locator",
      comment="A 3D reference point with its colour and the shots that see it."),
    E("RSYS", "CdnmlReferenceSystem", "CdnmlLocators",
      [A("i", "Id", "id"), A("n", "Name", "str"), A("l0", "Origin", "int")],
      [C("RDST", "ReferenceDistance", "one"), C("RAXIS", "ReferenceAxis", "list")],
      index="ReferenceSystem"),
    E("CSYS", "CdnmlCalibrationSystem", "CdnmlLocators",
      [A("i", "Id", "id"), A("n", "Name", "str"), A("l0", "Origin", "int")],
      [C("L", "Locator", "list"), C("RDST", "ReferenceDistance", "one"),
       C("RAXIS", "ReferenceAxis", "list")], index="CalibrationSystem"),
    E("RAXIS", "CdnmlReferenceAxis", "CdnmlLocators",
      [A("a", "Axis", "word", 0, "always", words="Axis", fb=0), A("l1", "Locator1", "int"),
       A("l2", "Locator2", "int"), A("l3", "Locator3", "int")]),
    E("RDST", "CdnmlReferenceDistance", "CdnmlLocators",
      [A("d", "Distance", "real", 1.0), A("l1", "Locator1", "int", cond="always"),
       A("l2", "Locator2", "int", cond="always")]),
    E("ANIM", "CdnmlAnimationPath", "CdnmlLocators", [A("i", "Id", "id"), A("n", "Name", "str")],
      [C("CFRM", "CameraFrame", "list")], index="AnimationPath"),
    # ---- transform components, positions, rectangles
    E("T", "CdnmlTranslation", "CdnmlTransformComponents", xyz(), omit_default=True),
    E("R", "CdnmlRotation", "CdnmlTransformComponents", xyz(), omit_default=True,
      comment="Three angles in degrees about the x, y and z axes."),
    E("S", "CdnmlScaling", "CdnmlTransformComponents", xyz(1.0), omit_default=True),
    E("RP", "CdnmlRotationPivot", "CdnmlTransformComponents", xyz(), omit_default=True),
    E("RPC", "CdnmlRotationCompensation", "CdnmlTransformComponents", xyz(), omit_default=True),
    E("RA", "CdnmlRotationAxis", "CdnmlTransformComponents", xyz(), omit_default=True),
    E("SP", "CdnmlScalingPivot", "CdnmlTransformComponents", xyz(), omit_default=True),
    E("SPC", "CdnmlScalingCompensation", "CdnmlTransformComponents", xyz(), omit_default=True),
    E("P", "CdnmlPosition", "CdnmlTransformComponents",
      [A("t", "T", "int")] + xyz(cond="always")),
    E("RECT", "CdnmlRectangle", "CdnmlTransformComponents",
      [A("l", "Left", "real", cond="always"), A("r", "Right", "real", cond="always"),
       A("t", "Top", "real", cond="always"), A("b", "Bottom", "real", cond="always")]),
    # ---- mesh components
    E("V", "CdnmlVertex", "CdnmlMeshComponents", xyz(cond="always")),
    E("N", "CdnmlNormal", "CdnmlMeshComponents", xyz(cond="always", rnd=1000)),
    E("TC", "CdnmlTextureCoordinate", "CdnmlMeshComponents",
      [A("u", "U", "real", cond="always", rnd=10000), A("v", "V", "real", cond="always", rnd=10000)]),
    E("C", "CdnmlColor", "CdnmlMeshComponents",
      [A("r", "Red", "byte", cond="always"), A("g", "Green", "byte", cond="always"),
       A("b", "Blue", "byte", cond="always")]),
    E("MAP", "CdnmlTextureMap", "CdnmlMeshComponents",
      [A("img", "Image", "str", cond="always"), A("sl", "ShotId", "clist")]),
    E("MGRP", "CdnmlMappingGroup", "CdnmlMeshComponents",
      [A("n", "Name", "str"), A("m", "MaterialId", "int"), A("du", "Du", "real", 1.0),
       A("dv", "Dv", "real", 1.0), A("s", "Flag", "bool")], [C("FG", "FaceGroup", "list")]),
    E("FG", "CdnmlFaceGroup", "CdnmlMeshComponents",
      [A("o", "Object", "int", cond="always"), A("f", "FaceIndex", "clist", cond="always")]),
    E("CMESH", "CdnmlCompactMesh", "CdnmlMeshComponents",
      [A("xrefid", "XrefId", "str"), A("q", "Q", "int", cond="always"), A("b", "B", "str")]),
    # ---- camera description
    E("CINF", "CdnmlCameraInfo", "CdnmlCameraInfos",
      [A("i", "Id", "id"), A("n", "Name", "str"),
       A("type", "Type", "word", 1, words="LensKind", fb=1),
       A("sw", "Width", "int", cond="always"), A("sh", "Height", "int", cond="always"),
       A("fbs", "FilmBackStatus", "word", 1, words="Status", fb=0),
       A("fbw", "FilmBackWidth", "real", 32.0), A("fbh", "FilmBackHeight", "real", 24.0),
       A("ufb", "FilmBackUnit", "word", 1, words="FilmBackUnit", fb=1),
       A("fovs", "FovStatus", "word", 2, words="Status", fb=0), A("fovx", "Fov", "real", 50.0),
       A("ds", "DistortionStatus", "word", 1, words="Status", fb=0),
       A("rd", "RadialDistortion", "real"), A("rd2", "RadialDistortion2", "real"),
       A("rd3", "RadialDistortion3", "real"),
       A("rstatus", "RadiusStatus", "word", 1, words="Status", fb=0), A("radius", "Radius", "real"),
       A("hd", "Hd", "real", -1.0),
       A("pps", "PrincipalPointStatus", "word", 1, words="Status", fb=0),
       A("ppx", "PrincipalPointX", "real", 0.5), A("ppy", "PrincipalPointY", "real", 0.5),
       A("a", "PixelRatio", "real", 1.0),
       A("distoType", "DistortionType", "word", 1, words="DistortionLaw", fb=1)],
      [C("CCSTR", "CameraConstraint", "list"), C("RESP", "CameraResponse", "one"),
       C("DISTO", "CameraDistortion", "one")], index="CameraInfo",
      comment="The intrinsic settings of one camera device, with a status per setting."),
    E("RESP", "CdnmlCameraResponse", "CdnmlCameraInfos", [], [C("FUNC", "Func", "one")],
      extra=CUSTOM_OMIT),
    E("DISTO", "CdnmlCameraDistortion", "CdnmlCameraInfos", [], [C("FUNC", "Func", "one")],
      extra=CUSTOM_OMIT),
    E("FUNC", "CdnmlFunc", "CdnmlCameraInfos", [A("dim", "Dimension", "int", 1)],
      extra=SAMPLED_TEXT + """
  // Appends a copy of one sample.
  void AddSample(const std::vector<double>& sample) { m_samples.push_back(sample); }
  std::size_t GetSampleCount() const { return m_samples.size(); }
  // A copy of sample i; empty when the index is out of range.
  std::vector<double> GetSample(std::size_t i) const {
    return i < m_samples.size() ? m_samples[i] : std::vector<double>();
  }

private:
  std::vector<std::vector<double>> m_samples;
  std::vector<double> m_partial;  // reals of an incomplete last sample, kept for the next text
""", comment="Samples of a function of `dim` values each, carried as the element's text."),
    E("LUT", "CdnmlLookupTable", "CdnmlCameraInfos",
      [A("c", "Channel", "word", 1, words="LutChannel", fb=1)],
      extra=SAMPLED_TEXT + """
  void AddValue(std::uint8_t value) { m_values.push_back(value); }
  std::size_t GetValueCount() const { return m_values.size(); }
  // Throws std::out_of_range at or past the count.
  std::uint8_t GetValue(std::size_t i) const { return m_values.at(i); }

private:
  std::vector<std::uint8_t> m_values;
""", comment="A table of 8-bit values carried as the element's text."),
    E("EXIF", "CdnmlExif", "CdnmlCameraInfos", [A("t", "Frame", "int")],
      [C("VINT", "IntegerValue", "list"), C("VREAL", "RealValue", "list"),
       C("VSTR", "StringValue", "list")]),
    E("IFRM", "CdnmlImageFrame", "CdnmlCameraInfos",
      [A("t", "Frame", "int"), A("f", "Face", "word", 1, words="CubeFace", fb=1),
       A("rl", "Rl", "int")], [C("M", "Marker", "list"), C("CTR", "ContourMask", "list")]),
    # ---- markers, constraints, lines, masks, tracking
    E("M", "CdnmlMarker", "CdnmlMarkers",
      [A("i", "LocatorId", "int"), A("k", "Kind", "word", 6, words="MarkerKind", fb=6)]
      + xyz(cond="always", rnd=1000000)
      + [A("t", "Dimension", "word", 1, words="MarkerDimension", fb=1),
         A("re", "Re", "real", rnd=100), A("tt", "Tt", "real"),
         A("tm", "TrackingMode", "word", 1, words="TrackingMode", fb=1),
         A("cf", "Cf", "bool", True), A("cs", "Cs", "real"), A("sc", "Sc", "real", 1.0),
         A("ls", "Ls", "uint")],
      [C("TKP", "TrackingPattern", "pair:track"), C("TKA", "TrackingArea", "pair:track")],
      comment="One observation of a locator in one frame of a photo."),
    E("TKP", "CdnmlTrackingPattern", "CdnmlMarkers", [A("o", "Option", "int", 7)],
      [C("RECT", "Rectangle", "one")]),
    E("TKA", "CdnmlTrackingArea", "CdnmlMarkers", [A("o", "Option", "int", 15)],
      [C("RECT", "Rectangle", "one")]),
    E("CCSTR", "CdnmlCameraConstraint", "CdnmlMarkers",
      [A("n", "Name", "str"), A("k", "Kind", "word", 1, words="ConstraintKind", fb=1),
       A("is", "State", "word", 1, words="ConstraintState", fb=1), A("fovx", "Fov", "real"),
       A("a", "Axis", "word", 0, words="Axis", fb=0), A("ef", "Ef", "bool", True),
       A("ux", "Ux", "real"), A("uy", "Uy", "real"), A("uz", "Uz", "real"),
       A("camid", "CameraId", "int")],
      [C("P", "Position", "one"), C("TRNG", "TimeRange", "list")]),
    E("PREL", "CdnmlPointRelation", "CdnmlMarkers",
      [A("n", "Name", "str"), A("rs", "Rs", "int"),
       A("t", "Kind", "word", 0, "always", words="RelationKind", fb=0),
       A("is", "State", "word", 1, words="ConstraintState", fb=1), A("v", "Value", "real"),
       A("ll", "LocatorId", "clist"), A("ef", "Ef", "bool", True)],
      [C("P", "Position", "one")]),
    E("LINE", "CdnmlLine", "CdnmlMarkers", [], [C("V", "Vertex", "list")]),
    E("CTR", "CdnmlContourMask", "CdnmlMarkers",
      [A("i", "Id", "id", cond="always"), A("n", "Name", "str"),
       A("t", "Space", "word", 0, "always", words="ContourSpace", fb=0), A("v", "V", "bool")],
      [C("V", "Vertex", "list")], index="ContourMask"),
    E("MPLN", "CdnmlMaskPlane", "CdnmlMarkers",
      [A("img", "Image", "str"), A("b", "FirstFrame", "int"), A("e", "LastFrame", "int"),
       A("s", "Step", "int", 1), A("im", "InterlaceMode", "word", 1, words="Interlace", fb=1),
       A("v", "V", "bool"), A("c", "Channel", "word", 2, words="MaskChannel", fb=2)],
      omit_default=True),
    E("TRNG", "CdnmlTimeRange", "CdnmlMarkers",
      [A("t", "Start", "uint", cond="always"), A("d", "Duration", "uint", 1),
       A("f", "Rate", "real", 24.0, "always")]),
    # ---- panoramas, mosaics, stitching, cross-references
    E("MOSAIC", "CdnmlMosaic", "CdnmlMosaics",
      [A("n", "Name", "str"), A("ci", "Ci", "int"), A("sl", "ShotId", "clist"),
       A("gcu", "UpperCorrection", "real", 1.0, rnd=100),
       A("gcl", "LowerCorrection", "real", 1.0, rnd=100)],
      [C("STITCH", "Stitching", "list"), C("CFRM", "CameraFrame", "list"),
       C("PAN", "Panorama", "one"), C("RDA", "RenderArea", "one"), C("HZ", "Horizon", "one"),
       C("HS", "HotSpot", "list"), C("CINF", "CameraInfo", "one")]),
    E("STITCH", "CdnmlStitching", "CdnmlMosaics",
      [A("s1", "Shot1", "int", cond="always"), A("s2", "Shot2", "int")]),
    E("PAN", "CdnmlPanorama", "CdnmlMosaics",
      [A("pf", "Format", "word", 9, words="PanoramaFormat", fb=9),
       A("if", "ImageFormat", "word", 1, words="ImageFormat", fb=1),
       A("sf", "Level", "word", 1, words="Level", fb=1),
       A("rm", "RenderingMode", "word", 3, words="RenderingMode", fb=3),
       A("int", "Interpolation", "word", 2, words="Interpolation", fb=2),
       A("path", "Path", "str"), A("fx", "Fx", "bool", True),
       A("vw", "ViewportWidth", "int", cond="always"),
       A("vh", "ViewportHeight", "int", cond="always"),
       A("cx", "Naming", "word", 2, words="Naming", fb=2), A("w", "Width", "int"),
       A("h", "Height", "int"), A("br", "Br", "bool"), A("ac", "Ac", "bool"),
       A("cam", "Cam", "bool"), A("usedefinedviewport", "UseDefinedViewport", "bool"),
       A("renderorder", "RenderOrder", "bool")]),
    E("RDA", "CdnmlRenderArea", "CdnmlMosaics",
      [A("w", "Width", "int", cond="always"), A("h", "Height", "int", cond="always"),
       A("k", "Projection", "word", 1, words="Projection", fb=1)],
      [C("RECT", "Rectangle", "one"), C("CFRM", "CameraFrame", "one")]),
    E("HS", "CdnmlHotSpot", "CdnmlMosaics",
      [A("d", "Name", "str"), A("tg", "Target", "word", 1, words="HotSpotTarget", fb=1),
       A("tn", "TargetName", "str"), A("qt", "HasView", "bool"), A("c", "C", "bool"),
       A("p", "Pan", "real"), A("t", "Tilt", "real"), A("f", "Fov", "real")],
      [C("CTR", "ContourMask", "one"), C("URL", "URLAddress", "one")]),
    E("URL", "CdnmlURLAddress", "CdnmlMosaics",
      [A("t", "Kind", "word", 0, "always", words="UrlKind", fb=0), A("a", "Address", "str")]),
    E("HZ", "CdnmlHorizon", "CdnmlMosaics", [A("ef", "Ef", "bool", True)],
      [C("R", "Rotation", "one")], extra=CUSTOM_OMIT),
    E("XREF", "CdnmlXref", "CdnmlMosaics",
      [A("url", "Url", "str", cond="always"),
       A("t", "Kind", "word", 0, "always", words="XrefKind", fb=0), A("id", "XrefId", "str")]),
    # ---- root and preferences
    E("DNML", "CdnmlProject", "CdnmlProjects",
      [A("v", "Version", "str", "1.4.10", "always"),
       A("app", "Application", "str", "BRINMARK", "always"), A("path", "Path", "str"),
       A("wrs", "WorldReferenceSystem", "int"), A("id", "ProjectId", "str")],
      [C("L", "Locator", "list"), C("RSYS", "ReferenceSystem", "list"),
       C("CSYS", "CalibrationSystem", "list"), C("PREL", "PointRelation", "list"),
       C("CCSTR", "CameraConstraint", "list"), C("CINF", "CameraInfo", "list"),
       C("SHOT", "Shot", "list"), C("MOSAIC", "Mosaic", "one"), C("MTL", "Material", "list"),
       C("SOBJ", "SceneObject", "list"), C("CFRM", "CameraFrame", "list"),
       C("RULER", "Ruler", "list"), C("PREFS", "Preferences", "one"),
       C("EXPORT", "ExportPreferences", "one"), C("TRNG", "TimeRange", "one"),
       C("ANIM", "AnimationPath", "list"), C("MGRP", "MappingGroup", "list"),
       C("XREF", "Xref", "list")],
      comment="The root element of a scene document."),
    E("PREFS", "CdnmlPreferences", "CdnmlProjects", [],
      [C("VINT", "IntegerValue", "list"), C("VBOOL", "BooleanValue", "list"),
       C("VREAL", "RealValue", "list"), C("VSTR", "StringValue", "list"),
       C("VCLR", "ColorValue", "list"), C("VBLOB", "BinaryObject", "list"),
       C("CFRM", "CameraFrame", "list")], comment="Document preferences as named values."),
    E("EXPORT", "CdnmlExportPreferences", "CdnmlProjects",
      [A("ulin", "LinearUnit", "word", 3, words="LinearUnit", fb=3),
       A("uang", "AngularUnit", "word", 1, words="AngularUnit", fb=1),
       A("start", "Start", "uint", 1), A("anim", "Anim", "bool"),
       A("ufb", "FilmBackUnit", "word", 1, words="FilmBackUnit", fb=1),
       A("ipds", "Ipds", "bool"), A("ipd", "Ipd", "uint", 100), A("ls", "Ls", "real", 1.0),
       A("forviewer", "ForViewer", "bool"), A("avatar", "Avatar", "bool"),
       A("loadscript", "LoadScript", "bool"), A("loadtex", "LoadTex", "bool"),
       A("complvl", "CompressionLevel", "uint", 5),
       A("upaxis", "UpAxis", "word", 2, words="UpAxis", fb=2)],
      [C("VINT", "IntegerValue", "list"), C("VBOOL", "BooleanValue", "list"),
       C("VREAL", "RealValue", "list"), C("VSTR", "StringValue", "list"),
       C("VCLR", "ColorValue", "list"), C("VBLOB", "BinaryObject", "list"),
       C("CFRM", "CameraFrame", "list")], comment="Settings for a translator."),
]

BY_TAG = {e.tag: e for e in ELEMENTS}
assert len(BY_TAG) == len(ELEMENTS) == 70, len(BY_TAG)
for e in ELEMENTS:
    for c in e.children:
        assert c.tag in BY_TAG, c.tag

FAMILY_COMMENT = {
    "CdnmlValues": "Value elements of the scene document: a name and one typed value each.",
    "CdnmlSceneObjects": "Scene objects, transforms, meshes, materials and rulers of the scene document.",
    "CdnmlShots": "Shots, camera frames, image planes and exposure equalisation of the scene document.",
    "CdnmlLocators": "Locators, reference and calibration systems and the animation path of the scene document.",
    "CdnmlTransformComponents": "Transform components, positions and rectangles of the scene document.",
    "CdnmlMeshComponents": "Vertices, normals, texture coordinates, colours, texture maps, mapping groups and compact meshes of the scene document.",
    "CdnmlCameraInfos": "Camera descriptions, response and distortion functions, lookup tables, Exif records and image frames of the scene document.",
    "CdnmlMarkers": "Markers, constraints, lines, masks, tracking and time ranges of the scene document.",
    "CdnmlMosaics": "Mosaics, panoramas, stitching, hot spots, horizons and cross-references of the scene document.",
    "CdnmlProjects": "The root element of the scene document and its preference containers.",
}

MEMBER_TYPE = {"str": "CdnString", "int": "int", "id": "int", "uint": "std::uint32_t",
               "uint_of_int": "int", "real": "double", "bool": "bool", "byte": "std::uint8_t",
               "word": "int", "list": "std::vector<int>", "clist": "std::vector<int>"}


def u16(s):
    return 'u"' + s + '"'


def cpp_default(a):
    k = a.kind
    if k == "str":
        return "CdnString(%s)" % u16(a.default) if a.default else ""
    if k in ("list", "clist"):
        return ""
    if k == "real":
        return repr(float(a.default))
    if k == "bool":
        return "true" if a.default else "false"
    return str(int(a.default))


def field(a):
    return "m_" + a.member[0].lower() + a.member[1:]


def slot(c):
    return "m_" + c.name[0].lower() + c.name[1:]


def list_field(c):
    return slot(c) + "List"


def gen_class_decl(e):
    out = []
    if e.comment:
        out.append("// %s" % e.comment)
    out.append("class %s : public CxmlElement {" % e.cls)
    out.append("public:")
    out.append("  static constexpr std::u16string_view kTag = %s;" % u16(e.tag))
    out.append("  %s();" % e.cls)
    out.append("  int GetTypeCode() const override { return kCdnmlType%s; }" % e.cls[5:])
    if e.attrs:
        out.append("  void WriteAttributes(CxmlFormatter& formatter) const override;")
    if e.omit_default:
        out.append("  // Not written while every typed attribute holds its default and the")
        out.append("  // element carries no generic attribute or child.")
        out.append("  bool IsOmitted() const override;")
    for a in e.attrs:
        t = MEMBER_TYPE[a.kind]
        f = field(a)
        if a.kind in ("list", "clist"):
            out.append("  void Add%s(int value) { %s.push_back(value); }" % (a.member, f))
            out.append("  std::size_t Get%sCount() const { return %s.size(); }" % (a.member, f))
            out.append("  int Get%s(std::size_t i) const { return i < %s.size() ? %s[i] : 0; }" % (a.member, f, f))
            out.append("  const std::vector<int>& Get%sList() const { return %s; }" % (a.member, f))
            out.append("  std::vector<int>& Get%sList() { return %s; }" % (a.member, f))
            out.append("  void Set%sList(std::vector<int> values) { %s = std::move(values); }" % (a.member, f))
        elif a.kind == "str":
            out.append("  const CdnString& Get%s() const { return %s; }" % (a.member, f))
            out.append("  void Set%s(const CdnString& value) { %s = value; }" % (a.member, f))
        else:
            out.append("  %s Get%s() const { return %s; }" % (t, a.member, f))
            out.append("  void Set%s(%s value) { %s = value; }" % (a.member, t, f))
    for c in e.children:
        ct = BY_TAG[c.tag].cls
        out.append("  %s* Add%s();" % (ct, c.name))
        if c.how == "list":
            out.append("  std::size_t Get%sCount() const { return %s.size(); }" % (c.name, list_field(c)))
            if not c.custom_getter:
                out.append("  %s* Get%s(std::size_t i) const { return i < %s.size() ? %s[i] : nullptr; }"
                           % (ct, c.name, list_field(c), list_field(c)))
        else:
            out.append("  %s* Get%s() const { return %s; }" % (ct, c.name, slot(c)))
    extra = e.extra
    private_extra = ""
    if "\nprivate:\n" in extra:
        extra, private_extra = extra.split("\nprivate:\n")
    if extra.strip():
        out.append(extra.rstrip("\n"))
    out.append("")
    out.append("private:")
    for a in e.attrs:
        d = cpp_default(a)
        out.append("  %s %s%s;" % (MEMBER_TYPE[a.kind], field(a), (" = " + d) if d and a.kind != "str" else (("{" + d + "}") if d else "")))
    for c in e.children:
        ct = BY_TAG[c.tag].cls
        if c.how == "list":
            out.append("  std::vector<%s*> %s;  // children, not owned" % (ct, list_field(c)))
        else:
            out.append("  %s* %s = nullptr;  // child, not owned" % (ct, slot(c)))
    if private_extra.strip():
        out.append(private_extra.rstrip("\n"))
    out.append("};")
    out.append("")
    return "\n".join(out)


def write_cond(a, f):
    k = a.kind
    if a.cond == "always":
        return None
    if k == "str":
        return "!%s.IsEmpty()" % f
    if k in ("list", "clist"):
        return "!%s.empty()" % f
    if k == "real":
        return "!(%s == %s)" % (f, cpp_default(a))
    return "%s != %s" % (f, cpp_default(a))


def write_call(a, f):
    n = u16(a.xml)
    k = a.kind
    if k == "str":
        return "formatter.WriteStringAttribute(%s, %s);" % (n, f)
    if k in ("int", "id"):
        return "formatter.WriteIntAttribute(%s, %s);" % (n, f)
    if k in ("uint", "byte"):
        return "formatter.WriteUnsignedAttribute(%s, %s);" % (n, f)
    if k == "uint_of_int":
        return "formatter.WriteUnsignedAttribute(%s, static_cast<std::uint32_t>(%s));" % (n, f)
    if k == "real":
        return "formatter.WriteDoubleAttribute(%s, %s, %d);" % (n, f, a.rnd)
    if k == "bool":
        return "formatter.WriteBoolAttribute(%s, %s);" % (n, f)
    if k == "word":
        return "formatter.WriteStringAttribute(%s, CdnmlWordOf(kCdnml%sWords, %s));" % (n, a.words, f)
    if k in ("list", "clist"):
        return "formatter.WriteIntListAttribute(%s, %s, %s);" % (n, f, "true" if k == "clist" else "false")
    raise ValueError(k)


def gen_class_def(e):
    out = []
    out.append("%s::%s() : CxmlElement(kTag, true) {}" % (e.cls, e.cls))
    out.append("")
    if e.attrs:
        out.append("void %s::WriteAttributes(CxmlFormatter& formatter) const {" % e.cls)
        for a in e.attrs:
            f = field(a)
            cond = write_cond(a, f)
            call = write_call(a, f)
            out.append(("  if (%s) %s" % (cond, call)) if cond else ("  " + call))
        out.append("}")
        out.append("")
    if e.omit_default:
        conds = []
        for a in e.attrs:
            cond = write_cond(A(a.xml, a.member, a.kind, a.default, "ne", a.rnd, a.words, a.fb), field(a))
            conds.append(cond)
        out.append("bool %s::IsOmitted() const {" % e.cls)
        out.append("  if (HasGenericAttributes() || GetChildCount() != 0) return false;")
        out.append("  return !(%s);" % " || ".join(conds))
        out.append("}")
        out.append("")
    groups = {}
    for c in e.children:
        if c.how.startswith("pair:"):
            groups.setdefault(c.how, []).append(c)
    for c in e.children:
        ct = BY_TAG[c.tag].cls
        out.append("%s* %s::Add%s() {" % (ct, e.cls, c.name))
        out.append("  auto* child = new %s;" % ct)
        if c.how == "list":
            out.append("  %s.push_back(child);" % list_field(c))
        elif c.how == "one":
            out.append("  if (!%s) %s = child;" % (slot(c), slot(c)))
        else:
            others = " && ".join("!" + slot(o) for o in groups[c.how])
            out.append("  if (%s) %s = child;" % (others, slot(c)))
        out.append("  AddChild(child);")
        out.append("  return child;")
        out.append("}")
        out.append("")
    return "\n".join(out)


def in_namespace(text):
    """The declarations of a file inside the client's documents namespace."""
    lines = text.split("\n")
    last = max(i for i, line in enumerate(lines) if line.startswith("#"))
    if last + 2 >= len(lines) or not "".join(lines[last + 1:]).strip():
        return text
    body = lines[last + 2:]
    while body and not body[-1].strip():
        body.pop()
    return "\n".join(lines[:last + 2] + ["namespace zp {", "inline namespace documents {", ""] + body +
                     ["", "}  // namespace documents", "}  // namespace zp", ""])


def write(name, text):
    path = os.path.join(HERE, "generated", name)
    with open(path, "w") as f:
        f.write(in_namespace(text))


def gen_words():
    h = [BANNER, "// Word tables of the scene document's enumerated attributes: code n (from 1)",
         "// is the n-th word of its table.", "#pragma once", "",
         '#include "documents/scene/CdnmlWordTable.h"', ""]
    c = [BANNER, '#include "documents/scene/generated/CdnmlWords.h"', ""]
    for name, words in WORDS.items():
        h.append("extern const CdnmlWordTable kCdnml%sWords;" % name)
        arr = ", ".join(u16(w) for w in words)
        c.append("namespace {")
        c.append("constexpr std::u16string_view k%s[] = {%s};" % (name, arr))
        c.append("}  // namespace")
        c.append("const CdnmlWordTable kCdnml%sWords{k%s, %d};" % (name, name, len(words)))
        c.append("")
    write("CdnmlWords.h", "\n".join(h) + "\n")
    write("CdnmlWords.cpp", "\n".join(c))


def gen_types():
    h = [BANNER, "// Type codes (CxmlElement::GetTypeCode) and declarations of every element",
         "// class of the scene document.", "#pragma once", "", "enum CdnmlTypeCode : int {"]
    for i, e in enumerate(ELEMENTS):
        h.append("  kCdnmlType%s = %d," % (e.cls[5:], 100 + i))
    h.append("};")
    h.append("")
    for e in ELEMENTS:
        h.append("class %s;" % e.cls)
    write("CdnmlElementTypes.h", "\n".join(h) + "\n")


def gen_families():
    families = []
    for e in ELEMENTS:
        if e.family not in families:
            families.append(e.family)
    for fam in families:
        elems = [e for e in ELEMENTS if e.family == fam]
        h = [BANNER, "// " + FAMILY_COMMENT[fam],
             "// Each class keeps its attributes in typed members (written only when they",
             "// differ from their defaults unless always written) and refers to its typed",
             "// children, which it owns through the generic child list: Add<Kind> creates",
             "// a child, appends it to the child list (so children are written in creation",
             "// order) and records it in the kind's list, or in its single slot only while",
             "// that slot is empty. Indexed getters return null past the count.",
             "#pragma once", "",
             '#include "documents/scene/generated/CdnmlElementTypes.h"',
             '#include "documents/xml/CxmlElement.h"', "",
             "#include <cstddef>", "#include <cstdint>", "#include <string_view>",
             "#include <vector>", ""]
        for e in elems:
            h.append(gen_class_decl(e))
        write(fam + ".h", "\n".join(h))
        c = [BANNER, '#include "documents/scene/generated/%s.h"' % fam, "",
             '#include "documents/scene/generated/CdnmlElements.h"',
             '#include "documents/scene/generated/CdnmlWords.h"',
             '#include "documents/xml/CxmlFormatter.h"', ""]
        for e in elems:
            c.append(gen_class_def(e))
        write(fam + ".cpp", "\n".join(c))
    h = [BANNER, "// Every element class of the scene document.", "#pragma once", ""]
    for fam in families:
        h.append('#include "documents/scene/generated/%s.h"' % fam)
    write("CdnmlElements.h", "\n".join(h) + "\n")


def read_stmt(e, a):
    f = "x->Set%s" % a.member
    k = a.kind
    v = "a.value"
    n = u16(a.xml)
    if k == "str":
        return "%s(CdnString(%s));" % (f, v)
    if k == "int":
        return "%s(p.ReadInt(%s, %s));" % (f, v, n)
    if k == "id":
        s = "{ const int id = p.ReadInt(%s, %s); %s(id);" % (v, n, f)
        if e.index:
            s += " if (doc) doc->Register%s(id, x);" % e.index
        return s + " }"
    if k == "uint":
        return "%s(p.ReadUnsigned(%s, %s));" % (f, v, n)
    if k == "uint_of_int":
        return "%s(static_cast<int>(p.ReadUnsigned(%s, %s)));" % (f, v, n)
    if k == "real":
        return "%s(p.ReadReal(%s, %s));" % (f, v, n)
    if k == "bool":
        return "%s(p.ReadBool(%s, %s));" % (f, v, n)
    if k == "byte":
        return "%s(static_cast<std::uint8_t>(p.ReadInt(%s, %s) & 0xFF));" % (f, v, n)
    if k == "word":
        return "%s(p.ReadWord(kCdnml%sWords, %s, %s, %d));" % (f, a.words, v, n, a.fb)
    if k in ("list", "clist") and a.faces:
        return "p.ReadMeshFaceList(%s, %s, x->Get%sList(), parent);" % (v, n, a.member)
    if k in ("list", "clist"):
        return "p.ReadList(%s, %s, x->Get%sList());" % (v, n, a.member)
    raise ValueError(k)


def gen_rules():
    parents = {e.tag: [] for e in ELEMENTS}
    for e in ELEMENTS:
        for c in e.children:
            parents[c.tag].append((e, c))
    out = [BANNER, "// The per-tag rules of the scene document reader: for each known tag, the",
           "// parents under which it fills a typed list or slot, and the attributes it",
           "// reads. Any other parent gets the typed element as a plain child.",
           '#include "documents/scene/CdnmlParser.h"', "",
           '#include "documents/scene/CdnmlDocument.h"',
           '#include "documents/scene/generated/CdnmlElements.h"',
           '#include "documents/scene/generated/CdnmlWords.h"', "",
           "#include <array>", "", "namespace {", "",
           "using ReadRule = CxmlElement* (*)(CdnmlParser&, const CxmlStartTag&, CxmlElement*);", ""]
    for e in ELEMENTS:
        out.append("CxmlElement* Read%s(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {" % e.cls[5:])
        out.append("  %s* x = nullptr;" % e.cls)
        out.append("  if (parent) {")
        if parents[e.tag]:
            out.append("    switch (parent->GetTypeCode()) {")
            for pe, c in parents[e.tag]:
                out.append("      case kCdnmlType%s: x = static_cast<%s*>(parent)->Add%s(); break;"
                           % (pe.cls[5:], pe.cls, c.name))
            out.append("      default: x = new %s; parent->AddChild(x); break;" % e.cls)
            out.append("    }")
        else:
            out.append("    x = new %s;" % e.cls)
            out.append("    parent->AddChild(x);")
        out.append("  } else {")
        if e.tag == "DNML":
            out.append("    x = p.CreateRootProject();")
        else:
            out.append("    x = p.CreateRoot<%s>();" % e.cls)
        out.append("    if (!x) return nullptr;")
        out.append("  }")
        if any(a.kind == "id" and e.index for a in e.attrs):
            out.append("  CdnmlDocument* doc = p.GetSceneDocument();")
        out.append("  const std::size_t n = t.GetAttributeCount();")
        out.append("  for (std::size_t k = 0; k < n; ++k) {")
        out.append("    const CxmlAttributeView a = t.GetAttribute(k);")
        for i, a in enumerate(e.attrs):
            out.append("    %sif (a.name == %s) %s" % ("" if i == 0 else "else ", u16(a.xml), read_stmt(e, a)))
        if e.attrs:
            out.append("    else x->AddAttribute(CdnString(a.name), CdnString(a.value));")
        else:
            out.append("    x->AddAttribute(CdnString(a.name), CdnString(a.value));")
        out.append("  }")
        out.append("  return x;")
        out.append("}")
        out.append("")
    out.append("struct Rule {")
    out.append("  std::u16string_view tag;")
    out.append("  ReadRule read;")
    out.append("};")
    out.append("")
    out.append("// Sorted by tag for binary search.")
    out.append("constexpr std::array<Rule, %d> kRules{{" % len(ELEMENTS))
    for e in sorted(ELEMENTS, key=lambda e: [ord(ch) for ch in e.tag]):
        out.append("    {%s, &Read%s}," % (u16(e.tag), e.cls[5:]))
    out.append("}};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("CxmlElement* CdnmlParser::ReadKnownTag(const CxmlStartTag& tag, CxmlElement* parent, bool& known) {")
    out.append("  const std::u16string_view name = tag.GetTag();")
    out.append("  auto it = std::lower_bound(kRules.begin(), kRules.end(), name,")
    out.append("                             [](const Rule& r, std::u16string_view n) { return r.tag < n; });")
    out.append("  known = it != kRules.end() && it->tag == name;")
    out.append("  return known ? it->read(*this, tag, parent) : nullptr;")
    out.append("}")
    out.append("")
    write("CdnmlParserRules.cpp", "\n".join(out))



def gen_test_table():
    """The tag table as test data: each tag with the attribute names it reads."""
    out = [BANNER.replace("//", "//"), "// Tag and attribute names of the scene document, for coverage checks.", ""]
    out.append("struct CdnmlTagAttributes { const char16_t* tag; std::vector<std::u16string> attributes; };")
    out.append("inline const std::vector<CdnmlTagAttributes>& CdnmlTagTable() {")
    out.append("  static const std::vector<CdnmlTagAttributes> table{")
    for e in ELEMENTS:
        out.append("      {%s, {%s}}," % (u16(e.tag), ", ".join(u16(a.xml) for a in e.attrs)))
    out.append("  };")
    out.append("  return table;")
    out.append("}")
    path = os.path.join(HERE, "..", "tests", "CdnmlTagTable.inc")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    gen_words()
    gen_types()
    gen_families()
    gen_rules()
    gen_test_table()
