// Dnml2Dwg: scene document to DWG drawing. See CTranslatorProgram.h for the
// command line and the exit codes. Before any work it checks that every hook
// of the kit it uses (the OBJ reader of the model's mesh file) is installed;
// one missing is named and ends the program with status 1.
#include "documents/scene/generated/CdnmlElements.h"
#include "framework/CdnMissingHook.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "translators/base/CTranslatorProgram.h"
#include "translators/dwg/CDWGExporter.h"

using namespace zp;

namespace {

// The scene document version this translator declares: that of a new project
// of the document library it was built with, older than today's.
constexpr char16_t kDnml2DwgDnmlVersion[] = u"1.4.7";

void DescribeDnml2Dwg(CdnioDocument& document, const CdnString& command) {
  const CdnString dnml(kDnml2DwgDnmlVersion);
  CdnioExporter* exporter = document.CreateRoot()->AddExporter();
  CdnioTranslator* translator = exporter->AddTranslator();
  translator->SetVendor(CdnString(u"Brinmark"));
  translator->SetVersion(CdnString(u"2011.1.8"));
  translator->SetDnmlVersion(dnml);
  translator->SetCommand(command);
  CdnioTargetFormat* target = translator->CreateTargetFormat();
  target->SetOwner(CdnString(u"Brinmark"));
  target->SetTitle(CdnString(u"Drawing"));
  target->AddExtension()->SetString(CdnString(u"dwg"));
  for (std::uint32_t item : {kCdnioModels, kCdnioLocators}) {
    CdnioFeature* feature = exporter->AddFeature();
    feature->SetItem(item);
    feature->SetSetting(kCdnioEnabled);
  }
}

}  // namespace

int main(int argc, char** argv) {
  KFbxObjReaderInitialize();
  KStringList kitMissing;
  KFbxCheckIOHooks(kitMissing, 1u << eKFbxBuiltInObjReader, 0, eKFbxAllBaseHooks);
  CdnMissingHooks missing;
  for (int i = 0; i < kitMissing.GetCount(); ++i)
    missing.push_back(kitMissing.GetStringAt(i));
  if (!CdnCheckProgramSeams("Dnml2Dwg", missing)) return 1;
  CTranslatorProgram program;
  program.programName = "Dnml2Dwg";
  program.version = "1.8";
  program.descriptionFileName = "Dnml2Dwg.dnio";
  program.describe = DescribeDnml2Dwg;
  CDWGExporter exporter;
  return RunTranslatorProgram(argc, argv, program, exporter);
}
