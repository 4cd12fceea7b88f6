// C3D reading: files built byte by byte in the three processor kinds.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KC3dMarkerFile.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes C3D files of one processor kind.
class C3dBuilder {
public:
  // A kind of 1 to 3 is expected: it picks the byte order in Word, the target layout in Float and
  // the processor byte 83 + kind, so 84, 85 or 86.
  explicit C3dBuilder(int kind) : mKind(kind) {}

  // Keeps the low 16 bits, so a negative value is stored in two's complement: -1 becomes FF FF.
  // Kind 3 puts the high byte first; kinds 1 and 2 share the low-byte-first order and differ in
  // their floats.
  void Word(std::vector<uint8_t>& out, int value) const {
    const uint16_t w = uint16_t(value);
    if (mKind == 3) {
      out.push_back(uint8_t(w >> 8));
      out.push_back(uint8_t(w));
    } else {
      out.push_back(uint8_t(w));
      out.push_back(uint8_t(w >> 8));
    }
  }
  // The shifts lay the bits out low byte first whatever the host's own order, which is the kind 1
  // layout. ConvertFloat then rewrites the four bytes in place from kind 1 to the builder's kind.
  void Float(std::vector<uint8_t>& out, float value) const {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t b[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    KC3dFile::ConvertFloat(b, 1, mKind);
    out.insert(out.end(), b, b + 4);
  }

  // One record of the parameter section. A group has a negative id and its members carry the same
  // number as a positive id, so {"POINT", -1} owns the records with id 1. Build does not check
  // `dimensions` against the length of `text` or `numbers`; the test has to make them agree.
  struct Parameter {
    std::string name;
    int id;
    int type;  // -1, 2, 4; 0 for a group
    std::vector<int> dimensions;
    std::string text;
    std::vector<double> numbers;
  };

  // header: points, first, last, scale, rate; parameters; frames of points
  // (x, y, z, valid) per frame.
  std::string Build(int points, int first, int last, float scale, float rate, const std::vector<Parameter>& parameters,
                    const std::vector<std::vector<std::vector<double>>>& frames, int dataBlockOverride = 0) const {
    // The section opens with four bytes, the fourth being the processor byte. As the header fills
    // the first 512 bytes, that byte lies at file offset 515.
    std::vector<uint8_t> section;
    section.push_back(1);
    section.push_back(80);
    section.push_back(8);
    section.push_back(uint8_t(83 + mKind));
    for (const Parameter& p : parameters) {
      section.push_back(uint8_t(p.name.size()));
      section.push_back(uint8_t(int8_t(p.id)));
      section.insert(section.end(), p.name.begin(), p.name.end());
      std::vector<uint8_t> body;
      // A group record has no type, dimensions or values and goes straight to its description
      // length.
      if (p.id > 0) {
        body.push_back(uint8_t(int8_t(p.type)));
        body.push_back(uint8_t(p.dimensions.size()));
        for (int d : p.dimensions)
          body.push_back(uint8_t(d));
        // Text goes in without a terminator or padding, so it must already be as long as the
        // product of the dimensions.
        if (p.type == -1) body.insert(body.end(), p.text.begin(), p.text.end());
        for (double n : p.numbers)
          p.type == 2 ? Word(body, int(n)) : Float(body, float(n));
      }
      body.push_back(0);  // description length
      // The offset to the next record counts from the offset word itself, hence the 2. Labels "A
      // " with dimensions {4, 1} give a body of 1 + 1 + 2 + 4 + 1 = 9 bytes and an offset of 11; a
      // group's body is one byte and its offset 3.
      Word(section, int(body.size()) + 2);
      section.insert(section.end(), body.begin(), body.end());
    }
    // A zero name length and a zero id end the list of records.
    section.push_back(0);
    section.push_back(0);
    // Data must start on a 512-byte block, because the header can point to it only by block
    // number.
    while (section.size() % 512)
      section.push_back(0);
    // Blocks count from 1: the header is block 1 and the section starts at block 2, so a section
    // of 512 bytes puts the data at block 3. A nonzero override is written as given, while the
    // data stays where it is; that is how a test makes the pointer lie.
    const int dataBlock = dataBlockOverride ? dataBlockOverride : 2 + int(section.size() / 512);

    std::vector<uint8_t> header;
    header.push_back(2);
    header.push_back(0x50);
    // The header fields are found by position, so the order of these calls is the format. The zero
    // words hold places: without them the frame range, scale, data block and rate would all shift.
    Word(header, points);
    Word(header, 0);
    Word(header, first);
    Word(header, last);
    Word(header, 0);
    Float(header, scale);
    Word(header, dataBlock);
    Word(header, 1);
    Float(header, rate);
    // The fields so far take 24 bytes; zeros fill the gap up to the next fixed position, and the
    // second resize brings the header to exactly one block.
    header.resize(298, 0);
    Word(header, 12345);
    Word(header, 0);
    header.resize(512, 0);

    std::vector<uint8_t> data;
    for (const auto& frame : frames)
      for (const auto& p : frame) {
        // The sign of the scale chooses the layout: below zero a point is four floats (16 bytes),
        // otherwise three words and two single bytes (8 bytes). A scale of 0 takes the integer
        // layout, which the defaults test relies on.
        if (scale < 0) {
          for (int c = 0; c < 3; ++c)
            Float(data, float(p[c]));
          // In float data a negative fourth value marks the point as invalid.
          Float(data, p[3] > 0 ? 0.0f : -1.0f);
        } else {
          // The fraction is cut off here, so integer coordinates should be given as whole steps of
          // the scale.
          for (int c = 0; c < 3; ++c)
            Word(data, int(p[c]));
          data.push_back(0);
          // The top bit of the last byte marks an invalid point. The two bytes are pushed singly,
          // so their order is the same in all three kinds.
          data.push_back(p[3] > 0 ? 0 : 0x80);
        }
      }
    std::string file(header.begin(), header.end());
    file.append(section.begin(), section.end());
    file.append(data.begin(), data.end());
    return file;
  }

private:
  int mKind;
};

// Reads a whole file in its constructor and keeps the results, so a test can look at them after
// the reader and its temporary file are gone. `frames` starts true and turns false at the first
// frame refused; it therefore says nothing when `header` is false.
struct C3dRead {
  bool header = false, names = false, frames = true;
  int markers = 0, frameCount = 0;
  double rate = 0.0;
  KTime start;
  std::vector<KString> labels;
  std::vector<KFbxVector4Array> data;
  // The order matters: the header gives the marker count that sizes the labels, and the rate that
  // sets the frame period. Refused names do not stop the frames from being read, and a refused
  // header leaves `labels` and `data` empty.
  C3dRead(const std::string& bytes, bool prefix = false) {
    MotionTempFile file(bytes, ".c3d");
    KC3dMarkerFile c3d;
    double unit = 0.0;
    if (!c3d.Open(file.Path(), "rb")) return;
    header = c3d.ReadHeader(markers, start, frameCount, rate, unit);
    if (!header) return;
    labels.resize(size_t(markers));
    names = c3d.ReadMarkerNames(labels.data(), prefix);
    KTime time, period;
    period.SetSeconds(1.0 / rate);
    int number = 0;
    for (int f = 0; f < frameCount && frames; ++f) {
      // The array is added before the read, so after a failure `data` also holds an entry for the
      // refused frame.
      data.emplace_back();
      frames = c3d.ReadFrame(data.back(), markers, time, number, period, false);
    }
  }
  // Frames count from 0 here, whatever first frame the header names, and are not checked against
  // `data`. The fourth component is 1 for an occluded marker and 0 for a visible one.
  KFbxVector4 At(int frame, int marker) const {
    KFbxVector4 v;
    data[size_t(frame)].GetAt(marker, v);
    return v;
  }
};

using P = C3dBuilder::Parameter;

// The usual POINT group. `labels` must be exactly width x count characters, with short names
// padded by spaces: "LHIP RHIP " is 5 x 2. The caller gets its own vector and can append more
// members with id 1.
std::vector<P> C3dPointGroup(const std::string& labels, int width, int count, const std::string& units = "mm") {
  return {{"POINT", -1, 0, {}, "", {}},
          {"UNITS", 1, -1, {int(units.size())}, units, {}},
          {"LABELS", 1, -1, {width, count}, labels, {}}};
}

TEST(KC3dMarkerFileTest, DecStoresOneAsItsFourBytes) {
  // As a 32-bit value 1.0f is 3F800000. DEC form needs the exponent raised by 2, giving 40800000,
  // and stores the high 16-bit half first with its low byte in front: 80 40 00 00.
  uint8_t b[4] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f, little-endian
  KC3dFile::ConvertFloat(b, 1, 2);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[1], 0x40);
  EXPECT_EQ(b[2], 0x00);
  EXPECT_EQ(b[3], 0x00);
  // The way back, in the same buffer: the second argument is the kind the bytes are in, the third
  // the kind wanted.
  KC3dFile::ConvertFloat(b, 2, 1);
  float one;
  std::memcpy(&one, b, 4);
  EXPECT_EQ(one, 1.0f);
}

// The same points are built in each kind and held to the same expected values, so a slip in byte
// order or float layout shows under the kind named in the trace.
TEST(KC3dMarkerFileTest, ReadsTheThreeProcessorKinds) {
  for (int kind = 1; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    C3dBuilder builder(kind);
    // Scale 0.1 in millimetres: 100 is 1 cm. Default axes (x, y, z) -> (-x, z, y).
    const std::string bytes = builder.Build(2, 1, 2, 0.1f, 60.0f, C3dPointGroup("LHIP RHIP ", 5, 2),
                                            {{{100, 200, 300, 1}, {0, 0, 0, 0}}, {{10, 20, 30, 1}, {5, 5, 5, 1}}});
    C3dRead read(bytes);
    ASSERT_TRUE(read.header && read.names && read.frames);
    EXPECT_EQ(read.markers, 2);
    EXPECT_EQ(read.frameCount, 2);
    EXPECT_NEAR(read.rate, 60.0, 1e-9);
    // The labels are 5 characters wide in the file; the padding space must not reach the name.
    EXPECT_STREQ(read.labels[0].Buffer(), "LHIP");
    EXPECT_STREQ(read.labels[1].Buffer(), "RHIP");
    const KFbxVector4 v = read.At(0, 0);
    EXPECT_NEAR(v[0], -1.0, 1e-6);
    EXPECT_NEAR(v[1], 3.0, 1e-6);
    EXPECT_NEAR(v[2], 2.0, 1e-6);
    EXPECT_EQ(v[3], 0.0);
    EXPECT_EQ(read.At(0, 1)[3], 1.0);  // invalid point: occluded

    // Float data (negative scale) in the same kind.
    const std::string floats = builder.Build(1, 1, 1, -1.0f, 60.0f, C3dPointGroup("A   ", 4, 1), {{{10, 20, 30, 1}}});
    // At scale -1 the value 10 means 10 mm, so x reads as -1 cm and z = 30 becomes y = 3 cm.
    C3dRead readFloats(floats);
    ASSERT_TRUE(readFloats.header && readFloats.frames);
    EXPECT_NEAR(readFloats.At(0, 0)[0], -1.0, 1e-6);
    EXPECT_NEAR(readFloats.At(0, 0)[1], 3.0, 1e-6);
  }
}

// One reader object goes through two full reads without a second Open. The second pass has to find
// the same header, names and frames, so ReadHeader must both load the bytes again and start over
// at the first frame.
TEST(KC3dMarkerFileTest, TheReadsEndReleasesTheBytesAndTheNextHeaderLoadsThemAgain) {
  C3dBuilder builder(1);
  const std::string bytes = builder.Build(2, 1, 2, 0.1f, 60.0f, C3dPointGroup("LHIP RHIP ", 5, 2),
                                          {{{100, 200, 300, 1}, {0, 0, 0, 0}}, {{10, 20, 30, 1}, {5, 5, 5, 1}}});
  MotionTempFile file(bytes, ".c3d");
  KC3dMarkerFile c3d;
  ASSERT_TRUE(c3d.Open(file.Path(), "rb"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    int markers = 0, frameCount = 0, number = 0;
    double rate = 0.0, unit = 0.0;
    KTime start, time, period;
    ASSERT_TRUE(c3d.ReadHeader(markers, start, frameCount, rate, unit));
    ASSERT_EQ(markers, 2);
    std::vector<KString> labels(2);
    ASSERT_TRUE(c3d.ReadMarkerNames(labels.data(), false));
    EXPECT_STREQ(labels[1].Buffer(), "RHIP");
    period.SetSeconds(1.0 / rate);
    KFbxVector4Array first, second, beyond;
    KFbxVector4 v;
    ASSERT_EQ(frameCount, 2);
    ASSERT_TRUE(c3d.ReadFrame(first, markers, time, number, period, false));
    ASSERT_TRUE(c3d.ReadFrame(second, markers, time, number, period, false));
    ASSERT_TRUE(second.GetAt(0, v));
    // The second frame's x of 10 steps is 1 mm, or 0.1 cm, mirrored to -0.1. The first frame would
    // give -1.0, so this also shows that the second call moved on.
    EXPECT_NEAR(v[0], -0.1, 1e-6);
    ASSERT_TRUE(c3d.ReadEnd());
    EXPECT_FALSE(c3d.IsLoaded());
    EXPECT_EQ(c3d.GetSize(), 0u);
    // Once the bytes are released a further frame is refused, not served from what was read
    // before.
    EXPECT_FALSE(c3d.ReadFrame(beyond, markers, time, number, period, false));
  }
  // A closed file has nothing to load again.
  c3d.Close();
  int markers = 0, frameCount = 0;
  double rate = 0.0, unit = 0.0;
  KTime start;
  EXPECT_FALSE(c3d.ReadHeader(markers, start, frameCount, rate, unit));
}

TEST(KC3dMarkerFileTest, HeaderDefaultsAxesAndNames) {
  C3dBuilder builder(1);
  // Scale 0 reads as 0.1449, rate 0 as 30.
  C3dRead defaults(builder.Build(1, 1, 1, 0.0f, 0.0f, C3dPointGroup("A   ", 4, 1), {{{1000, 0, 0, 1}}}));
  ASSERT_TRUE(defaults.header && defaults.frames);
  EXPECT_NEAR(defaults.rate, 30.0, 1e-9);
  // 1000 steps of 0.1449 mm are 144.9 mm, which is 14.49 cm, mirrored on x.
  EXPECT_NEAR(defaults.At(0, 0)[0], -1000 * 0.1449 * 0.1, 1e-4);

  // "+Y" as Y_SCREEN: (x, y, z) -> (-x, y, z).
  std::vector<P> screen = C3dPointGroup("A   ", 4, 1);
  screen.push_back({"Y_SCREEN", 1, -1, {2}, "+Y", {}});
  // An unusable axis value must neither fail the read nor disturb the axes that "+Y" sets.
  screen.push_back({"X_SCREEN", 1, -1, {2}, "+Q", {}});  // no axis: ignored
  C3dRead axes(builder.Build(1, 1, 1, 0.1f, 30.0f, screen, {{{100, 200, 300, 1}}}));
  ASSERT_TRUE(axes.frames);
  EXPECT_NEAR(axes.At(0, 0)[0], -1.0, 1e-6);
  EXPECT_NEAR(axes.At(0, 0)[1], 2.0, 1e-6);
  EXPECT_NEAR(axes.At(0, 0)[2], 3.0, 1e-6);

  // Prefixes: "Actor:LHIP" -> "LHIP", "A:B:C" -> "B_C" without USES_PREFIXES;
  // kept with it and the actor-prefix flag; missing labels numbered.
  const std::string labels = "Actor:LHIPA:B:C     ";
  // Three points but two labels of 10 characters: the third marker gets its zero-based index in
  // four digits, "0002".
  C3dRead plain(
      builder.Build(3, 1, 1, 0.1f, 30.0f, C3dPointGroup(labels, 10, 2), {{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}}),
      true);
  ASSERT_TRUE(plain.names);
  EXPECT_STREQ(plain.labels[0].Buffer(), "LHIP");
  EXPECT_STREQ(plain.labels[1].Buffer(), "B_C");
  EXPECT_STREQ(plain.labels[2].Buffer(), "0002");
  std::vector<P> prefixed = C3dPointGroup(labels, 10, 2);
  // No dimensions means a single value, here one word. Both reads pass the actor-prefix flag as
  // true, so this parameter alone makes the difference between them.
  prefixed.push_back({"USES_PREFIXES", 1, 2, {}, "", {1}});
  C3dRead kept(builder.Build(2, 1, 1, 0.1f, 30.0f, prefixed, {{{0, 0, 0, 1}, {0, 0, 0, 1}}}), true);
  ASSERT_TRUE(kept.names);
  // Even a prefix that is kept loses its colon: ':' becomes '_'.
  EXPECT_STREQ(kept.labels[0].Buffer(), "Actor_LHIP");
  EXPECT_STREQ(kept.labels[1].Buffer(), "A_B_C");
}

// A dimension is stored in one byte, so one parameter can list at most 255 labels; the other 45 go
// to LABELS2. The names checked include 254 and 255, the two on either side of the split.
TEST(KC3dMarkerFileTest, ThreeHundredLabelsInTwoParameters) {
  std::string first, second;
  for (int i = 0; i < 300; ++i) {
    char name[8];
    // Each name is exactly four characters, the label width, so the strings join without padding.
    std::snprintf(name, sizeof name, "M%03d", i);
    (i < 255 ? first : second) += name;
  }
  std::vector<P> parameters = {
      {"POINT", -1, 0, {}, "", {}}, {"LABELS", 1, -1, {4, 255}, first, {}}, {"LABELS2", 1, -1, {4, 45}, second, {}}};
  std::vector<std::vector<double>> frame(300, std::vector<double>{0, 0, 0, 1});
  C3dRead read(C3dBuilder(1).Build(300, 1, 1, 0.1f, 30.0f, parameters, {frame}));
  ASSERT_TRUE(read.names && read.frames);
  EXPECT_STREQ(read.labels[0].Buffer(), "M000");
  EXPECT_STREQ(read.labels[254].Buffer(), "M254");
  EXPECT_STREQ(read.labels[255].Buffer(), "M255");
  EXPECT_STREQ(read.labels[299].Buffer(), "M299");
}

// Each built row departs from a readable file in one respect, and ReadHeader itself must refuse
// it, before names or frames are asked for. The 60000-frame row would need 480000 bytes of points
// where the file holds 8; block 4000 would start some 2 MB into a file of about 1 KB.
TEST(KC3dMarkerFileTest, LyingHeadersAreRefused) {
  C3dBuilder builder(1);
  const std::vector<std::vector<std::vector<double>>> one = {{{0, 0, 0, 1}}};
  const struct {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"no points", builder.Build(0, 1, 1, 0.1f, 30.0f, C3dPointGroup("A   ", 4, 1), one)},
      {"last below first", builder.Build(1, 5, 4, 0.1f, 30.0f, C3dPointGroup("A   ", 4, 1), one)},
      {"more frames than the file holds", builder.Build(1, 1, 60000, 0.1f, 30.0f, C3dPointGroup("A   ", 4, 1), one)},
      {"data block past the end", builder.Build(1, 1, 1, 0.1f, 30.0f, C3dPointGroup("A   ", 4, 1), one, 4000)},
      {"no key", std::string(512, '\0')},
      {"short", std::string("\x02\x50", 2)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(C3dRead(row.bytes).header);
  }
  // A label parameter claiming more elements than its record holds is
  // ignored: the names are numbered.
  std::string bytes = builder.Build(1, 1, 1, 0.1f, 30.0f, C3dPointGroup("A   ", 4, 1), one);
  // Behind the name come the offset word (2 bytes), the type and dimension count (2) and the first
  // dimension (1); the next byte is the label count. Setting it to 200 claims 800 characters where
  // 4 are stored.
  const size_t labels = bytes.find("LABELS");
  ASSERT_NE(labels, std::string::npos);
  bytes[labels + 6 + 2 + 2 + 1] = char(200);  // the second dimension
  C3dRead lying(bytes);
  ASSERT_TRUE(lying.names);
  EXPECT_STREQ(lying.labels[0].Buffer(), "0000");
}

// Two imports and then exports through the kit. The settings object is shared by all of them, so
// options set for one step stay in force for the next.
TEST(KC3dMarkerFileTest, ImportsUnderItsOpticalRootWithTheTimecode) {
  KFbxMotionFormatsInitialize();
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  ASSERT_NE(registry, nullptr);
  // The motion formats are added only if the registry does not already know "bvh", so that they
  // are not registered twice.
  if (registry->FindReaderByExtension("bvh") < 0) KFbxRegisterMotionFormats(*registry);
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  KFbxGetExtraFormatRecords()[eKFbxExtraC3d].fillReader(settings);

  std::vector<P> parameters = C3dPointGroup("LHIPRHIP", 4, 2);
  parameters.push_back({"TIMECODES", 1, 2, {4}, "", {1, 0, 0, 0}});
  MotionTempFile file(
      C3dBuilder(2).Build(
          2, 30, 32, 0.1f, 30.0f, parameters,
          {{{100, 0, 0, 1}, {0, 0, 0, 1}}, {{200, 0, 0, 1}, {0, 0, 0, 0}}, {{300, 0, 0, 1}, {0, 0, 0, 1}}}),
      ".c3d");
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  ASSERT_TRUE(importer->Initialize(file.Path(), -1, settings) && importer->Import(scene))
      << importer->GetError().GetLastErrorText();
  importer->Delete();
  KFbxNode* root = scene->GetRootNode()->FindChild("C3D:optical", false);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_STREQ(root->GetChild(0)->GetName(), "LHIP");
  // Frame 30 at 30 fps is 1 s; the time code adds an hour.
  const KTime start = settings->GetTimeOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart", KTime());
  // The import leaves its start time in the settings: 30 / 30 = 1 s from the first frame plus 3600
  // s from the time code.
  EXPECT_NEAR(start.GetSeconds(), 3601.0, 1e-6);

  // Without the time code, exported and read back by the file class: the
  // same names, positions and gap.
  KFbxGetExtraFormatRecords()[eKFbxExtraC3d].fillWriter(settings);
  // Built as kind 3 although the export is expected in kind 2, so the processor byte checked below
  // cannot simply come from the source file.
  MotionTempFile plain(
      C3dBuilder(3).Build(
          2, 30, 32, 0.1f, 30.0f, C3dPointGroup("LHIPRHIP", 4, 2),
          {{{100, 20, 0, 1}, {0, 0, 70, 1}}, {{200, 20, 0, 1}, {0, 0, 70, 0}}, {{300, 20, 0, 1}, {0, 0, 70, 1}}}),
      ".c3d");
  scene = KFbxScene::Create(manager, "plain");
  importer = KFbxImporter::Create(manager, "");
  // With this option off the invalid point of the middle frame stays a gap, which the export is
  // then checked for.
  settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionSetOccludedToLastValidPos", false);
  ASSERT_TRUE(importer->Initialize(plain.Path(), -1, settings) && importer->Import(scene));
  importer->Delete();
  root = scene->GetRootNode()->FindChild("C3D:optical", false);
  ASSERT_NE(root, nullptr);
  for (int i = 0; i < root->GetChildCount(); ++i)
    root->GetChild(i)->SetMarked(true);
  settings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
  settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
  const char* const countOption = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
  const char* const startOption = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
  const int writer = registry->FindWriterByExtension("c3d");
  // The error text is copied out before the exporter is deleted. It is filled on success too, so
  // the return value is what tells the outcome.
  const auto exportTo = [&](const char* path, std::string& text) {
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    const bool ok = exporter->Initialize(path, writer, settings) && exporter->Export(scene);
    text = exporter->GetLastErrorText();
    exporter->Delete();
    return ok;
  };
  MotionTempFile out("", ".c3d");
  std::string text;
  KTime one;
  one.SetSeconds(1.0);
  // 1 s at 30 fps is frame 30, so three frames cover the source's own range, 30 to 32.
  settings->SetTimeOption(startOption, one);
  settings->SetIntOption(countOption, 3);
  ASSERT_TRUE(exportTo(out.Path(), text)) << text;
  C3dRead back(out.Read());
  ASSERT_TRUE(back.header && back.names && back.frames);
  EXPECT_EQ(back.markers, 2);
  EXPECT_EQ(back.frameCount, 3);
  EXPECT_NEAR(back.start.GetSeconds(), 1.0, 1e-9);
  EXPECT_STREQ(back.labels[0].Buffer(), "LHIP");
  EXPECT_STREQ(back.labels[1].Buffer(), "RHIP");
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    // The source x of 100, 200 and 300 steps at 0.1 mm is 1, 2 and 3 cm, mirrored. The 20 steps of
    // y arrive as z = 0.2, and the 70 steps of z as y = 0.7.
    EXPECT_NEAR(back.At(f, 0)[0], -(f + 1) * 1.0, 1e-5);
    EXPECT_NEAR(back.At(f, 0)[2], 0.2, 1e-5);
    EXPECT_EQ(back.At(f, 1)[3], f == 1 ? 1.0 : 0.0);
  }
  EXPECT_NEAR(back.At(0, 1)[1], 0.7, 1e-5);
  // Written as DEC: the processor byte 85 at offset 515.
  EXPECT_EQ(uint8_t(out.Read()[515]), 85);

  // Start frame 65000: 600 frames leave the 16-bit range, 536 fit.
  KTime late;
  // Frames 65000 to 65535 are 536 frames, and 65535 is the largest number a header word holds. 600
  // frames would end at 65599.
  late.SetSeconds(65000 / 30.0);
  settings->SetTimeOption(startOption, late);
  settings->SetIntOption(countOption, 600);
  EXPECT_FALSE(exportTo(out.Path(), text));
  EXPECT_EQ(text, "Vicon C3D only support frame range [0, 65536]");
  settings->SetIntOption(countOption, 536);
  EXPECT_TRUE(exportTo(out.Path(), text)) << text;
  manager->Destroy();
}

// Negative zero must come out as four zero bytes: in DEC floats a set sign bit with a zero
// exponent is a reserved operand, not a number. For -1.0 the sign sits in the second byte, 40
// becoming C0.
TEST(KC3dMarkerFileTest, DecEncodingOfTheWriter) {
  const struct {
    float value;
    uint8_t bytes[4];
  } rows[] = {
      {1.0f, {0x80, 0x40, 0x00, 0x00}}, {0.0f, {0, 0, 0, 0}}, {-0.0f, {0, 0, 0, 0}}, {-1.0f, {0x80, 0xC0, 0x00, 0x00}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    uint8_t out[4];
    KC3dFile::EncodeFloatDec(row.value, out);
    EXPECT_EQ(std::memcmp(out, row.bytes, 4), 0);
  }
}

TEST(KC3dMarkerFileTest, WritesThreeHundredLabelsAndReadsThemBack) {
  MotionTempFile out("", ".c3d");
  std::vector<KString> names;
  for (int i = 0; i < 300; ++i)
    names.emplace_back(("N" + std::to_string(i)).c_str());
  // The addresses are taken after `names` is complete, since a vector that grows may move its
  // elements.
  std::vector<KString*> pointers;
  for (KString& name : names)
    pointers.push_back(&name);
  std::vector<KFbxVector4> frame(300, KFbxVector4(1, 2, 3, 0));
  // A fourth component of 1 writes this marker as occluded; its neighbour 8 is checked as visible,
  // so a flag landing on the wrong marker shows.
  frame[7] = KFbxVector4(0, 0, 0, 1);
  {
    KC3dMarkerFile c3d;
    ASSERT_TRUE(c3d.Open(out.Path(), "wb"));
    KTime start;
    ASSERT_TRUE(c3d.WriteHeader(300, start, 2, 30.0, 1.0));
    ASSERT_TRUE(c3d.WriteMarkerNames(pointers.data(), 300));
    ASSERT_TRUE(c3d.WriteFrame(frame.data(), 300, start, 1));
    ASSERT_TRUE(c3d.WriteFrame(frame.data(), 300, start, 2));
    ASSERT_TRUE(c3d.WriteEnd());
  }
  const std::string bytes = out.Read();
  EXPECT_NE(bytes.find("LABELS2"), std::string::npos);
  EXPECT_EQ(bytes.find("LABELS3"), std::string::npos);
  C3dRead back(bytes);
  ASSERT_TRUE(back.header && back.names && back.frames);
  ASSERT_EQ(back.markers, 300);
  for (int i : {0, 254, 255, 299})
    EXPECT_EQ(std::string(back.labels[size_t(i)].Buffer()), "N" + std::to_string(i));
  // Integer data at scale 0.1449 mm: within one step of the written value.
  EXPECT_NEAR(back.At(1, 0)[0], 1.0, 0.0145);
  // 2 cm is about 138.03 steps of 0.01449 cm; a stored 138 reads back as 1.9996.
  EXPECT_NEAR(back.At(1, 0)[1], 2.0, 0.0145);
  EXPECT_EQ(back.At(1, 7)[3], 1.0);
  EXPECT_EQ(back.At(1, 8)[3], 0.0);

  // An export that does not reach its end leaves the file that was there
  // as it was, and none where there was none.
  MotionTempFile partial("old bytes", ".c3d");
  // A path where no file exists yet, for the second half of the rule.
  const std::string fresh = std::string(partial.Path()) + ".new.c3d";
  for (const std::string& path : {std::string(partial.Path()), fresh}) {
    // The writer goes out of scope without WriteEnd, and the files are looked at after that.
    KC3dMarkerFile c3d;
    ASSERT_TRUE(c3d.Open(path.c_str(), "wb"));
    KTime start;
    ASSERT_TRUE(c3d.WriteHeader(1, start, 1, 30.0, 1.0));
  }
  EXPECT_EQ(partial.Read(), "old bytes");
  EXPECT_FALSE(std::ifstream(fresh).good());
}

// A file larger than what the writer keeps goes out in pieces: the header
// words patched before the first, every frame read back, and an export left
// after the first piece still leaves the old file as it was.
TEST(KC3dMarkerFileTest, LongExportsAreWrittenInPiecesAndReadBack) {
  const int markers = 300, frames = 600;  // 8 bytes a marker: 1.44 MB
  std::vector<KString> names;
  for (int i = 0; i < markers; ++i)
    names.emplace_back(("M" + std::to_string(i)).c_str());
  std::vector<KString*> pointers;
  for (KString& name : names)
    pointers.push_back(&name);
  // One buffer, refilled by the lambda for every frame, so WriteFrame has to be done with it when
  // it returns.
  std::vector<KFbxVector4> frame(static_cast<size_t>(markers));
  // Header, names and every frame; false at the first step refused.
  auto write = [&](KC3dMarkerFile& c3d, const char* path) {
    KTime start;
    if (!c3d.Open(path, "wb") || !c3d.WriteHeader(markers, start, frames, 30.0, 1.0) ||
        !c3d.WriteMarkerNames(pointers.data(), markers))
      return false;
    for (int f = 0; f < frames; ++f) {
      // x identifies the marker and y the frame, so a value read from the wrong place shows up.
      // Every 50th marker is occluded, shifted by one with each frame: 0, 50, 100 in frame 0, then
      // 49, 99, 149 in frame 1.
      for (int m = 0; m < markers; ++m)
        frame[size_t(m)] = KFbxVector4(0.1 * m, 0.01 * f, 1.0, (f + m) % 50 == 0);
      if (!c3d.WriteFrame(frame.data(), markers, start, f + 1)) return false;
    }
    return true;
  };
  MotionTempFile out("", ".c3d");
  {
    KC3dMarkerFile c3d;
    ASSERT_TRUE(write(c3d, out.Path()));
    ASSERT_TRUE(c3d.WriteEnd());
  }
  const std::string bytes = out.Read();
  // The points alone take 1,440,000 bytes; the header and the names come on top.
  ASSERT_GT(bytes.size(), size_t(markers) * 8 * frames);
  C3dRead back(bytes);
  ASSERT_TRUE(back.header && back.names && back.frames);
  ASSERT_EQ(back.markers, markers);
  ASSERT_EQ(back.frameCount, frames);
  for (int f : {0, 1, 300, frames - 1})
    for (int m : {0, 7, 50, markers - 1}) {
      SCOPED_TRACE(testing::Message() << "frame " << f << " marker " << m);
      // The same rule as in the writing lambda; the two must change together.
      const bool occluded = (f + m) % 50 == 0;
      EXPECT_EQ(back.At(f, m)[3], occluded ? 1.0 : 0.0);
      // The position of an occluded marker is not compared, only its flag.
      if (occluded) continue;
      EXPECT_NEAR(back.At(f, m)[0], 0.1 * m, 0.0145);
      EXPECT_NEAR(back.At(f, m)[1], 0.01 * f, 0.0145);
    }

  MotionTempFile partial("old bytes", ".c3d");
  {
    KC3dMarkerFile c3d;
    ASSERT_TRUE(write(c3d, partial.Path()));
    // Nothing may be added in front of what is already written.
    EXPECT_FALSE(c3d.WriteMarkerNames(pointers.data(), markers));
  }
  EXPECT_EQ(partial.Read(), "old bytes");
}

}  // namespace
