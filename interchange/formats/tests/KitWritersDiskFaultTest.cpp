// The kit's writers of other formats (OBJ, DXF, COLLADA, 3DS, BVH, HTR,
// TRC, C3D, AOA) on a full disk, a read-only folder, a missing folder and an
// output that is a folder, with and without an existing file: the write
// fails with a text naming the file and the system's reason, the old file
// is intact and nothing is left beside it. The OBJ and COLLADA writers make
// a missing folder (their documented behaviour): there the write succeeds.
#include "framework/tests/DiskFaults.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/dxf/KFbxDxfWriter.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/KFbxMarker.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxScene.h"
#include "interchange/scene/KFbxSkeleton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// Content of the file that already stands at the destination. The same string goes to the fault
// run and to the check after it, so the old file is compared with exactly what was put there.
const std::string kOldBytes = "a file that was there before\n";

// The scenes the writers write, read once from files made here: a textured
// grid mesh, a three-joint skeleton and three markers, each with enough
// content that no writer's file fits in 12 KB.
struct WriterScenes {
  // These stay null when the constructor stops early or a read fails, so a test must check a scene
  // before it writes from it. The fixture test checks all three, the fault test the one its writer
  // takes.
  KFbxKitManager* manager = nullptr;
  KFbxIOSettings* settings = nullptr;
  KFbxScene* mesh = nullptr;
  KFbxScene* skeleton = nullptr;
  KFbxScene* markers = nullptr;
  fs::path folder;

  WriterScenes() {
    std::string pattern = (fs::temp_directory_path() / "kitwriters-XXXXXX").string();
    // Without a scratch folder nothing else is built: the manager and the three scenes stay null,
    // which the tests' assertions report instead of a crash here.
    if (!::mkdtemp(pattern.data())) return;
    folder = pattern;
    manager = KFbxKitManager::Create();
    // The motion formats' options, 1000 frames at 30 per second.
    KFbxMotionFormatsInitialize();
    settings = KFbxIOSettings::Create(manager, "IOSRoot");
    // One settings object serves the readers here and the writers in WriteWith, so the reader and
    // writer options of these formats are filled in before the values below are set and before any
    // file is read.
    for (int f = eKFbxExtraBvh; f < eKFbxExtraFormatCount; ++f) {
      KFbxGetExtraFormatRecords()[f].fillReader(settings);
      KFbxGetExtraFormatRecords()[f].fillWriter(settings);
    }
    settings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
    settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
    // Matches the 1000 frames that Bvh() and Trc() generate. A much smaller count could make the
    // motion files too short for the size the fixture test demands.
    settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 1000);
    std::ofstream(folder / "grid.obj") << GridObj();
    std::ofstream(folder / "walk.bvh") << Bvh();
    std::ofstream(folder / "markers.trc") << Trc();
    mesh = Read(std::make_unique<KFbxObjReader>(manager, 0), "grid.obj");
    skeleton = Read(std::make_unique<KFbxBvhReader>(manager, 0), "walk.bvh");
    markers = Read(std::make_unique<KFbxTrcReader>(manager, 0), "markers.trc");
    // The writers write the marked skeleton root's chain and the marked markers.
    if (skeleton) MarkFirst<KFbxSkeleton>(skeleton->GetRootNode(), true);
    // All three markers are marked, while for the skeleton the search ends at Hips and leaves
    // Spine and Head unmarked.
    if (markers) MarkFirst<KFbxMarker>(markers->GetRootNode(), false);
  }
  // Marks the first node with a T attribute on each path from node (all of
  // them unless firstOnly).
  template <class T> static void MarkFirst(KFbxNode* node, bool firstOnly) {
    // The node passed in is not tested itself, just its descendants, which suits a call with the
    // scene's root node.
    for (int i = 0; i < node->GetChildCount(); ++i) {
      KFbxNode* child = node->GetChild(i);
      const bool match = dynamic_cast<T*>(child->GetNodeAttribute()) != nullptr;
      if (match) child->SetMarked(true);
      // With firstOnly a match ends the descent on its own path, but its siblings are still
      // searched, so two separate skeletons would both have their root marked.
      if (!match || !firstOnly) MarkFirst<T>(child, firstOnly);
    }
  }
  // Runs at program exit, because the object is a static local of Scenes(). The manager is null
  // after an early return, and the error_code overload keeps a failed removal from throwing out of
  // the destructor.
  ~WriterScenes() {
    if (manager) manager->Destroy();
    std::error_code error;
    fs::remove_all(folder, error);
  }

  // Takes ownership of the reader, which is gone on return. The file is closed whether or not the
  // read worked, and a failed read gives null rather than a partly filled scene.
  KFbxScene* Read(std::unique_ptr<KFbxReader> reader, const char* name) {
    KFbxScene* scene = KFbxScene::Create(manager, name);
    reader->SetIOSettings(settings);
    const bool read = reader->OpenFileByName((folder / name).c_str()) && reader->ReadDocument(scene);
    reader->CloseFile();
    return read ? scene : nullptr;
  }
  // Gives 41 x 41 = 1681 points and 40 x 40 = 1600 quads. The division by double(kSide) keeps the
  // UVs fractional from 0 to 1; an integer division would make nearly all of them 0.
  static std::string GridObj() {
    constexpr int kSide = 40;
    std::string text = "g grid\n";
    for (int y = 0; y <= kSide; ++y)
      for (int x = 0; x <= kSide; ++x)
        text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 7) + "\nvt " +
                std::to_string(x / double(kSide)) + " " + std::to_string(y / double(kSide)) + "\nvn 0 0 1\n";
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // OBJ indices start at 1 and a row holds kSide + 1 = 41 points. For x = 0, y = 0 the
        // corners are 1, 2, 43, 42, in order around the quad; the last quad's c is 1681, the last
        // point. The normal index is 1 throughout, as all normals are equal.
        const int a = y * (kSide + 1) + x + 1, b = a + 1, c = a + kSide + 2, d = a + kSide + 1;
        text += "f " + std::to_string(a) + "/" + std::to_string(a) + "/1 " + std::to_string(b) + "/" +
                std::to_string(b) + "/1 " + std::to_string(c) + "/" + std::to_string(c) + "/1 " + std::to_string(d) +
                "/" + std::to_string(d) + "/1\n";
      }
    return text;
  }
  static std::string Bvh() {
    constexpr int kFrames = 1000;
    std::string text =
        "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
        "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
        "  JOINT Spine\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
        "    JOINT Head\n    {\n      OFFSET 0 5 1\n      CHANNELS 3 Zrotation Xrotation Yrotation\n"
        "      End Site\n      {\n        OFFSET 0 3 0\n      }\n    }\n  }\n}\n"
        "MOTION\nFrames: " +
        std::to_string(kFrames) + "\nFrame Time: 0.0333333\n";
    // A line holds 12 numbers, one per declared channel: 6 for Hips, 3 for Spine, 3 for Head.
    // Frame 20 gives "3 2 0 20 1 2 20 3 4 20 5 6". A change to the CHANNELS lines above needs the
    // same change here.
    for (int f = 0; f < kFrames; ++f)
      text += std::to_string(f % 17) + " 2 " + std::to_string(f % 5) + " " + std::to_string(f % 90) + " 1 2 " +
              std::to_string(f % 45) + " 3 4 " + std::to_string(f % 30) + " 5 6\n";
    return text;
  }
  static std::string Trc() {
    constexpr int kFrames = 1000;
    std::string text =
        "PathFileType\t4\t(X/Y/Z)\tmarkers.trc\n"
        "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n"
        "30.00\t30.00\t" +
        std::to_string(kFrames) + "\t3\tMM\t30.00\t1\t" + std::to_string(kFrames) +
        "\nFrame#\tTime\tLHIP\t\t\tRHIP\t\t\tHEAD\t\t\t\n\t\tX1\tY1\tZ1\tX2\tY2\tZ2\tX3\tY3\tZ3\n\n";
    // Frames count from 1 while time starts at 0, hence f - 1: frame 31 is at 1 second. After
    // these two columns come nine coordinates, three per marker in the header's order; frame 31
    // starts LHIP with 5.5.
    for (int f = 1; f <= kFrames; ++f)
      text += std::to_string(f) + "\t" + std::to_string((f - 1) / 30.0) + "\t" + std::to_string(f % 13) +
              ".5\t20.25\t30\t1\t2\t" + std::to_string(f % 7) + "\t4\t5\t6.75\n";
    return text;
  }
};

// Built on the first call, not at program start, so listing the tests or making their names
// creates no manager and no files. All tests of the process then share the one set of scenes.
WriterScenes& Scenes() {
  static WriterScenes scenes;
  return scenes;
}

// The scene is a function rather than a pointer because the table is filled before the scenes
// exist. The writer that make returns belongs to the caller.
struct KitWriter {
  const char* name;
  const char* file;  // the output's file name
  bool makesFolders;
  std::function<KFbxScene*()> scene;
  std::function<KFbxWriter*(KFbxKitManager*)> make;
};

// Test parameters are indices into this table, and its size sets their range, so a new row joins
// both tests by itself. The name also becomes a folder and part of a test name, so it must be
// unique and made of letters, digits or underscores.
const KitWriter kWriters[] = {
    {"OBJ", "scene.obj", true, [] { return Scenes().mesh; },
     [](KFbxKitManager* m) { return new KFbxObjWriter(m, nullptr, 0); }},
    {"DXF", "scene.dxf", false, [] { return Scenes().mesh; },
     [](KFbxKitManager* m) { return new KFbxDxfWriter(m, nullptr, 0); }},
    {"COLLADA", "scene.dae", true, [] { return Scenes().mesh; },
     [](KFbxKitManager* m) { return new KFbxColladaWriter(m, 0); }},
    {"3DS", "scene.3ds", false, [] { return Scenes().mesh; },
     [](KFbxKitManager* m) { return new KFbx3dsWriter(m, 0); }},
    {"BVH", "walk.bvh", false, [] { return Scenes().skeleton; },
     [](KFbxKitManager* m) { return new KFbxBvhWriter(m, 0); }},
    {"HTR", "walk.htr", false, [] { return Scenes().skeleton; },
     [](KFbxKitManager* m) { return new KFbxHtrWriter(m, 0); }},
    {"TRC", "markers.trc", false, [] { return Scenes().markers; },
     [](KFbxKitManager* m) { return new KFbxTrcWriter(m, 0); }},
    {"C3D", "markers.c3d", false, [] { return Scenes().markers; },
     [](KFbxKitManager* m) { return new KFbxC3dWriter(m, 0); }},
    {"AOA", "markers.aoa", false, [] { return Scenes().markers; },
     [](KFbxKitManager* m) { return new KFbxMcdAoaWriter(m, 0, false); }},
};

// Writes the writer's scene to destination as the kit's exporter does (a
// failed write is abandoned, a complete one closed): 0 or 1, and the
// writer's error text.
disk_faults::Answer WriteWith(const KitWriter& writer, const std::string& destination) {
  // A new writer per call, so no error text or open output carries over from one case to the next.
  std::unique_ptr<KFbxWriter> out(writer.make(Scenes().manager));
  out->SetIOSettings(Scenes().settings);
  // The document is written only if the output opened. A writer may have closed its output by the
  // end of WriteDocument, so the close below depends on IsOutputOpen, and its result counts too:
  // an error that shows up only at the close still makes the answer 1.
  bool ok = out->OpenOutput(destination.c_str()) && out->WriteDocument(writer.scene());
  if (!ok)
    out->AbandonOutput();
  else if (out->IsOutputOpen())
    ok = out->CloseOutput();
  return {ok ? 0 : 1, ok ? std::string() : std::string(out->GetError().GetLastErrorText())};
}

TEST(KitWritersDiskFaultsFixture, EveryFileIsLargerThanTheFreeSpace) {
  ASSERT_TRUE(Scenes().mesh && Scenes().skeleton && Scenes().markers);
  for (const KitWriter& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    const fs::path path = Scenes().folder / "sizes" / writer.file;
    fs::create_directories(path.parent_path());
    const disk_faults::Answer answer = WriteWith(writer, path.string());
    ASSERT_EQ(answer.exitCode, 0) << answer.message;
    // The bound is 12288 + 4096 = 16384 bytes, a margin above the 12 KB. A smaller file might fit
    // on the full disk, and that fault case would then test nothing.
    EXPECT_GT(fs::file_size(path), 12u * 1024 + 4096);
    // A successful write must leave the output alone in its folder, with no temporary file beside
    // it.
    EXPECT_EQ(disk_faults::Listing(path.parent_path().string()), std::set<std::string>{writer.file});
    // The writers share this folder, so without the removal the DXF listing would also hold
    // scene.obj and fail.
    fs::remove(path);
  }
}

using WriterFault = std::tuple<int, disk_faults::Case>;  // index into kWriters, the fault

class KitWritersDiskFaults : public ::testing::TestWithParam<WriterFault> {};

TEST_P(KitWritersDiskFaults, FailAndLeaveTheOldFile) {
  const KitWriter& writer = kWriters[std::get<0>(GetParam())];
  const disk_faults::Case& fault = std::get<1>(GetParam());
  ASSERT_TRUE(writer.scene());
  // A folder per writer keeps one writer's leftovers out of another's listing; the fault cases of
  // one writer use the same folder.
  const fs::path scratch = Scenes().folder / "faults" / writer.name;
  fs::create_directories(scratch);
  const disk_faults::Outcome outcome = disk_faults::Run(
      fault, scratch.string(), writer.file, kOldBytes, [](const std::string&) {},
      [&](const std::string& destination) { return WriteWith(writer, destination); });
  // Comes before the checks, since a fault that could not be set up here says nothing about the
  // writer.
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  if (fault.fault == disk_faults::Fault::MissingParent && writer.makesFolders) {
    // The folders are made and the file written.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.message;
    EXPECT_TRUE(outcome.destinationExists && !outcome.destinationIsFolder);
    // The two folders the writer had to make are the only extra entries allowed; a temporary file
    // left behind would show up in this list.
    EXPECT_EQ(outcome.strays, (std::vector<std::string>{"missing", "missing/below"}));
    return;
  }
  // The 1 is the exit code WriteWith gives for a failed open, write or close.
  disk_faults::ExpectRefused(fault, outcome, 1, std::string("/") + writer.file, kOldBytes);
}

INSTANTIATE_TEST_SUITE_P(Writers, KitWritersDiskFaults,
                         ::testing::Combine(::testing::Range(0, int(std::size(kWriters))),
                                            ::testing::ValuesIn(disk_faults::AllCases())),
                         [](const ::testing::TestParamInfo<WriterFault>& info) {
                           // Joins the writer's name and the fault's, so a failing case reads as
                           // "OBJ_" and the fault instead of a bare number.
                           return std::string(kWriters[std::get<0>(info.param)].name) + "_" +
                                  std::get<1>(info.param).Name();
                         });

}  // namespace
