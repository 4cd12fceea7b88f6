// Dnml2Fbx: scene document to ASCII FBX file. See CTranslatorProgram.h for
// the command line and the exit codes. Before any work it checks that every
// hook of the kit it uses is installed; one missing is named and ends the
// program with status 1.
#include "documents/scene/generated/CdnmlElements.h"
#include "framework/CdnMissingHook.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "translators/base/CTranslatorProgram.h"
#include "translators/fbx/CFbxExporter.h"

using namespace zp;

namespace {

void DescribeDnml2Fbx(CdnioDocument& document, const CdnString& command) {
  CdnmlDocument scratch;
  const CdnString dnml = scratch.CreateProject()->GetVersion();
  CdnioExporter* exporter = document.CreateRoot()->AddExporter();
  CdnioTranslator* translator = exporter->AddTranslator();
  translator->SetVendor(CdnString(u"Brinmark\u00AE"));
  translator->SetVersion(CdnString(u"1.6"));
  translator->SetDnmlVersion(dnml);
  translator->SetCommand(command);
  CdnioTargetFormat* target = translator->CreateTargetFormat();
  target->SetOwner(CdnString(u"Brinmark\u00AE"));
  target->SetTitle(CdnString(u"FBX"));
  target->AddExtension()->SetString(CdnString(u"fbx"));
  for (std::uint32_t item : {kCdnioModels, kCdnioCameras, kCdnioLocators, kCdnioMaterials}) {
    CdnioFeature* feature = exporter->AddFeature();
    feature->SetItem(item);
    feature->SetSetting(kCdnioEnabled);
  }
  for (std::uint32_t format : {kCdnioJpg, kCdnioPic, kCdnioTga, kCdnioTif})
    exporter->AddImageFormat()->SetFormat(format);
}

}  // namespace

int main(int argc, char** argv) {
  // The kit's readers and writers this program uses.
  KFbxFbxWritersInitialize();
  KFbxObjReaderInitialize();
  KStringList kitMissing;
  KFbxCheckIOHooks(kitMissing, 1u << eKFbxBuiltInObjReader, 1u << eKFbxBuiltInFbx7Writers, eKFbxAllBaseHooks);
  CdnMissingHooks missing;
  for (int i = 0; i < kitMissing.GetCount(); ++i)
    missing.push_back(kitMissing.GetStringAt(i));
  if (!CdnCheckProgramSeams("Dnml2Fbx", missing)) return 1;
  CTranslatorProgram program;
  program.programName = "Dnml2Fbx";
  program.version = "1.6";
  program.descriptionFileName = "Dnml2Fbx.dnio";
  // The FBX file goes to exactly the path given, whatever its extension.
  program.writesAnyExtension = true;
  program.describe = DescribeDnml2Fbx;
  CFbxExporter exporter;
  return RunTranslatorProgram(argc, argv, program, exporter);
}
