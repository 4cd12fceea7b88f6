// The header variables of an AC1015 or AC1024 drawing, in file order. The members are
// the variables a drawing of this writer sets or refers to; every other
// variable is written with the format's default value (and read and dropped).
#pragma once

#include "translators/dwg/writer/CDwgArchive.h"

class CDwgHeader {
public:
  std::uint16_t pointDisplayMode = 0;  // PDMODE
  double pointDisplaySize = 0;         // PDSIZE
  std::uint16_t insertionUnits = 0;    // INSUNITS
  CDwgPoint3 extentsMin{1e20, 1e20, 1e20};
  CDwgPoint3 extentsMax{-1e20, -1e20, -1e20};
  CDwgRef handleSeed{0, 0};  // the next free handle
  CDwgRef currentLayer{kDwgHardPointerH, 0};
  CDwgRef textStyle{kDwgHardPointerH, 0};
  CDwgRef currentLinetype{kDwgHardPointerH, 0};
  CDwgRef dimensionStyle{kDwgHardPointerH, 0};
  CDwgRef multilineStyle{kDwgHardPointerH, 0};
  CDwgRef blockControl{3, 0}, layerControl{3, 0}, styleControl{3, 0}, linetypeControl{3, 0}, viewControl{3, 0},
      ucsControl{3, 0}, vportControl{3, 0}, appIdControl{3, 0}, dimStyleControl{3, 0}, viewportEntityControl{3, 0};
  CDwgRef groupDictionary{kDwgHardPointerH, 0};
  CDwgRef multilineStyleDictionary{kDwgHardPointerH, 0};
  CDwgRef namedObjects{3, 0};
  CDwgRef layoutDictionary{kDwgHardPointerH, 0};
  CDwgRef plotSettingsDictionary{kDwgHardPointerH, 0};
  CDwgRef plotStyleDictionary{kDwgHardPointerH, 0};
  // AC1024 only.
  CDwgRef materialDictionary{kDwgHardPointerH, 0};
  CDwgRef colorDictionary{kDwgHardPointerH, 0};
  CDwgRef visualStyleDictionary{kDwgHardPointerH, 0};
  CDwgRef paperSpace{kDwgHardPointerH, 0};
  CDwgRef modelSpace{kDwgHardPointerH, 0};
  CDwgRef linetypeByLayer{kDwgHardPointerH, 0};
  CDwgRef linetypeByBlock{kDwgHardPointerH, 0};
  CDwgRef linetypeContinuous{kDwgHardPointerH, 0};

  template <class A> void Io(A& a);

private:
  static constexpr std::uint8_t kDwgHardPointerH = 5;
};

template <class A> void CDwgHeader::Io(A& a) {
  auto bd = [&](double v) { a.BD(v); };
  auto bs = [&](std::uint16_t v) { a.BS(v); };
  auto b = [&](bool v) { a.B(v); };
  auto tv = [&](std::string v) { a.TV(v); };
  auto bl = [&](std::uint32_t v) { a.BL(v); };
  auto nullRef = [&](std::uint8_t code) {
    CDwgRef r{code, 0};
    a.H(r);
  };
  auto bd3 = [&](CDwgPoint3 v) { a.BD3(v); };
  auto rd2 = [&](CDwgPoint2 v) { a.RD2(v); };
  auto rc = [&](std::uint8_t v) { a.RC(v); };
  const bool modern = a.version >= kDwgAc1024;

  bd(412148564080.0);
  bd(1.0);
  bd(1.0);
  bd(1.0);
  tv("m");
  tv("");
  tv("");
  tv("");
  bl(24);
  bl(0);
  if (!modern) nullRef(5);  // current viewport entity header
  // DIMASO, DIMSHO, PLINEGEN, ORTHOMODE, REGENMODE, FILLMODE, QTEXTMODE,
  // PSLTSCALE, LIMCHECK, USRTIMER, SKPOLY, ANGDIR, SPLFRAME, MIRRTEXT,
  // WORLDVIEW, TILEMODE, PLIMCHECK, VISRETAIN, DISPSILH, PELLIPSE
  for (bool v : {true, true, false, false, true, true, false, true, false})
    b(v);
  if (modern) b(false);  // unknown
  // USRTIMER .. PELLIPSE
  for (bool v : {true, false, false, false, false, true, true, false, true, false, false})
    b(v);
  bs(1);     // PROXYGRAPHICS
  bs(3020);  // TREEDEPTH
  bs(2);     // LUNITS
  bs(4);     // LUPREC
  bs(0);     // AUNITS
  bs(0);     // AUPREC
  bs(0);     // ATTMODE
  a.BS(pointDisplayMode);
  if (modern)
    for (int i = 0; i < 3; ++i)
      bl(0);  // unknown
  for (int i = 0; i < 5; ++i)
    bs(0);  // USERI1-5
  // SPLINESEGS, SURFU, SURFV, SURFTYPE, SURFTAB1, SURFTAB2, SPLINETYPE,
  // SHADEDGE, SHADEDIF, UNITMODE, MAXACTVP, ISOLINES, CMLJUST, TEXTQLTY
  for (std::uint16_t v : {8, 6, 6, 6, 6, 6, 6, 3, 70, 0, 64, 4, 0, 50})
    bs(v);
  bd(1.0);   // LTSCALE
  bd(0.2);   // TEXTSIZE
  bd(0.05);  // TRACEWID
  bd(0.1);   // SKETCHINC
  bd(0.5);   // FILLETRAD
  bd(0.0);   // THICKNESS
  bd(0.0);   // ANGBASE
  a.BD(pointDisplaySize);
  bd(0.0);  // PLINEWID
  for (int i = 0; i < 5; ++i)
    bd(0.0);  // USERR1-5
  for (double v : {0.5, 0.5, 1.0, 0.0})
    bd(v);     // CHAMFERA-D
  bd(0.5);     // FACETRES
  bd(1.0);     // CMLSCALE
  bd(1.0);     // CELTSCALE
  tv("acad");  // MENUNAME
  // TDCREATE, TDUPDATE (Julian day, milliseconds), TDINDWG, TDUSRTIMER
  // (days, milliseconds): fixed, so that equal scenes give equal files.
  bl(2451545);
  bl(0);
  bl(2451545);
  bl(0);
  if (modern)
    for (int i = 0; i < 3; ++i)
      bl(0);  // unknown
  bl(0);
  bl(0);
  bl(0);
  bl(0);
  std::int16_t color = 256;
  a.CMC(color);  // CECOLOR
  a.HData(handleSeed);
  a.H(currentLayer);
  a.H(textStyle);
  a.H(currentLinetype);
  if (modern) nullRef(5);  // CMATERIAL
  a.H(dimensionStyle);
  a.H(multilineStyle);
  bd(0.0);  // PSVPSCALE
  // Paper space, then model space: INSBASE, EXTMIN, EXTMAX, LIMMIN, LIMMAX,
  // ELEVATION, UCS origin and axes, UCSNAME, UCSORTHOREF, UCSORTHOVIEW,
  // UCSBASE, the six orthographic UCS origins.
  CDwgPoint3 paperMin{1e20, 1e20, 1e20}, paperMax{-1e20, -1e20, -1e20};
  for (CDwgPoint3* extents : {&paperMin, &extentsMin}) {
    bd3({0, 0, 0});
    a.BD3(*extents);
    a.BD3(extents == &paperMin ? paperMax : extentsMax);
    rd2({0, 0});
    rd2({12, 9});
    bd(0.0);
    bd3({0, 0, 0});
    bd3({1, 0, 0});
    bd3({0, 1, 0});
    nullRef(5);
    nullRef(5);
    bs(0);
    nullRef(5);
    for (int i = 0; i < 6; ++i)
      bd3({0, 0, 0});
  }
  tv("");  // DIMPOST
  tv("");  // DIMAPOST
  // DIMSCALE, DIMASZ, DIMEXO, DIMDLI, DIMEXE, DIMRND, DIMDLE, DIMTP, DIMTM
  for (double v : {1.0, 0.18, 0.0625, 0.38, 0.18, 0.0, 0.0, 0.0, 0.0})
    bd(v);
  if (modern) {
    bd(1.0);                 // DIMFXL
    bd(0.7853981633974483);  // DIMJOGANG
    bs(0);                   // DIMTFILL
    std::int16_t fill = 0;
    a.CMC(fill);  // DIMTFILLCLR
  }
  // DIMTOL, DIMLIM, DIMTIH, DIMTOH, DIMSE1, DIMSE2
  for (bool v : {false, false, true, true, false, false})
    b(v);
  bs(0);              // DIMTAD
  bs(0);              // DIMZIN
  bs(0);              // DIMAZIN
  if (modern) bs(0);  // DIMARCSYM
  // DIMTXT, DIMCEN, DIMTSZ, DIMALTF, DIMLFAC, DIMTVP, DIMTFAC, DIMGAP, DIMALTRND
  for (double v : {0.18, 0.09, 0.0, 25.4, 1.0, 0.0, 1.0, 0.09, 0.0})
    bd(v);
  b(false);  // DIMALT
  bs(2);     // DIMALTD
  b(false);  // DIMTOFL
  b(false);  // DIMSAH
  b(false);  // DIMTIX
  b(false);  // DIMSOXD
  for (int i = 0; i < 3; ++i) {
    std::int16_t c = 0;
    a.CMC(c);  // DIMCLRD, DIMCLRE, DIMCLRT
  }
  // DIMADEC, DIMDEC, DIMTDEC, DIMALTU, DIMALTTD, DIMAUNIT, DIMFRAC, DIMLUNIT,
  // DIMDSEP, DIMTMOVE, DIMJUST
  for (std::uint16_t v : {0, 4, 4, 2, 2, 0, 0, 2, 46, 0, 0})
    bs(v);
  b(false);  // DIMSD1
  b(false);  // DIMSD2
  for (std::uint16_t v : {1, 0, 0, 0})
    bs(v);   // DIMTOLJ, DIMTZIN, DIMALTZ, DIMALTTZ
  b(false);  // DIMUPT
  bs(3);     // DIMATFIT
  if (modern) {
    b(false);   // DIMFXLON
    b(false);   // DIMTXTDIRECTION
    bd(100.0);  // DIMALTMZF
    tv("");     // DIMALTMZS
    bd(100.0);  // DIMMZF
    tv("");     // DIMMZS
  }
  a.H(textStyle);  // DIMTXSTY
  for (int i = 0; i < 4; ++i)
    nullRef(5);  // DIMLDRBLK, DIMBLK, DIMBLK1, DIMBLK2
  if (modern)
    for (int i = 0; i < 3; ++i)
      nullRef(5);  // DIMLTYPE, DIMLTEX1, DIMLTEX2
  bs(0xFFFE);      // DIMLWD: by block
  bs(0xFFFE);      // DIMLWE
  a.H(blockControl);
  a.H(layerControl);
  a.H(styleControl);
  a.H(linetypeControl);
  a.H(viewControl);
  a.H(ucsControl);
  a.H(vportControl);
  a.H(appIdControl);
  a.H(dimStyleControl);
  a.H(viewportEntityControl);
  a.H(groupDictionary);
  a.H(multilineStyleDictionary);
  a.H(namedObjects);
  bs(1);   // TSTACKALIGN
  bs(70);  // TSTACKSIZE
  tv("");  // HYPERLINKBASE
  tv("");  // STYLESHEET
  a.H(layoutDictionary);
  a.H(plotSettingsDictionary);
  a.H(plotStyleDictionary);
  if (modern) {
    a.H(materialDictionary);
    a.H(colorDictionary);
    a.H(visualStyleDictionary);
    nullRef(5);  // unused
  }
  // CELWEIGHT by layer (29), line weights shown, names extended.
  bl(29 | 0x0200 | 0x0800);
  a.BS(insertionUnits);
  bs(0);   // CEPSNTYPE: by layer
  tv("");  // FINGERPRINTGUID
  tv("");  // VERSIONGUID
  if (modern) {
    // SORTENTS, INDEXCTL, HIDETEXT, XCLIPFRAME, DIMASSOC, HALOGAP
    for (std::uint8_t v : {127, 0, 1, 0, 2, 0})
      rc(v);
    bs(257);  // OBSCUREDCOLOR
    bs(257);  // INTERSECTIONCOLOR
    rc(0);    // OBSCUREDLTYPE
    rc(0);    // INTERSECTIONDISPLAY
    tv("");   // PROJECTNAME
  }
  a.H(paperSpace);
  a.H(modelSpace);
  a.H(linetypeByLayer);
  a.H(linetypeByBlock);
  a.H(linetypeContinuous);
  if (modern) {
    b(false);  // CAMERADISPLAY
    bl(0);
    bl(0);
    bd(0.0);
    bd(2.0);                                // STEPSPERSEC
    bd(6.0);                                // STEPSIZE
    bd(2.0);                                // 3DDWFPREC
    bd(50.0);                               // LENSLENGTH
    bd(0.0);                                // CAMERAHEIGHT
    rc(0);                                  // SOLIDHIST
    rc(0);                                  // SHOWHIST
    bd(0.25);                               // PSOLWIDTH
    bd(4.0);                                // PSOLHEIGHT
    bd(1.5707963267948966);                 // LOFTANG1
    bd(1.5707963267948966);                 // LOFTANG2
    bd(0.0);                                // LOFTMAG1
    bd(0.0);                                // LOFTMAG2
    bs(7);                                  // LOFTPARAM
    rc(1);                                  // LOFTNORMALS
    bd(37.795);                             // LATITUDE
    bd(-122.394);                           // LONGITUDE
    bd(0.0);                                // NORTHDIRECTION
    bl(static_cast<std::uint32_t>(-8000));  // TIMEZONE
    rc(1);                                  // LIGHTGLYPHDISPLAY
    rc(1);                                  // TILEMODELIGHTSYNCH
    rc(2);                                  // DWFFRAME
    rc(2);                                  // DGNFRAME
    b(false);
    std::int16_t interfere = 1;
    a.CMC(interfere);  // INTERFERECOLOR
    nullRef(5);        // INTERFEREOBJVS
    nullRef(5);        // INTERFEREVPVS
    nullRef(5);        // DRAGVS
    rc(0);             // CSHADOW
    bd(0.0);
  }
  for (int i = 0; i < 4; ++i)
    bs(0);
}
