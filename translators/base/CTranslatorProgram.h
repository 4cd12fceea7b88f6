// The entry shared by the translator programs: main (argc, argv) with
//   no argument      write the translator description beside the program
//   --help, -h       the usage line on standard output, exit 0
//   input [output]   translate the scene document into output (default:
//                    the input's folder and title with the exporter's
//                    extension); the mesh is read from the OBJ file of the
//                    output's folder and title ("<output title>.obj")
// and the exit codes 0 (done, or description written), -1 (an empty input
// path, a path over 259 bytes, never cut, a path that is not UTF-8 text,
// which would name another file, a third argument, or an argument
// beginning with "--" that names nothing: the usage line is said), -2 (the
// scene document was not read), -3 (the exporter failed, the output names
// the scene document or the mesh file read beside it, or a file there that
// is read-only or may not be replaced, or has an extension the program does
// not write; or the description could not be written; no output file is
// left). Each failure prints one line on
// standard error naming the file and the reason. Before
// it, standard error gets one line per warning: the document reader's
// ("<program>: <input>: line N: warning: <text>") once the document is read,
// then the exporter's ("<program>: <output>: warning: <text>"). A document
// that does not read is named as compressed or binary data, or as cut short,
// where the file's bytes show that; a byte of a message that is not text is
// shown by its value ("0x8B").
#pragma once

#include "documents/descriptions/CdnioDocument.h"
#include "translators/base/CGenericTranslator.h"

#include <functional>
#include <string>

struct CTranslatorProgram {
  // Used in messages, e.g. "Dnml2Dwg".
  const char* programName = "";
  // The translator version given to the exporter (SetVersion).
  const char* version = "";
  // File name of the description written beside the program.
  const char* descriptionFileName = "";
  // Whether the output is written under any name (its format whatever its
  // extension); otherwise an output whose extension is not the exporter's
  // (in any case) is refused, nothing written.
  bool writesAnyExtension = false;
  // Fills a fresh description document; command is the program's file name.
  std::function<void(zp::CdnioDocument& document, const CdnString& command)> describe;
};

inline constexpr std::size_t kTranslatorMaxPath = 259;

// Runs the program; returns the exit code.
int RunTranslatorProgram(int argc, char** argv, const CTranslatorProgram& program, CGenericTranslator& exporter);

// The running program's file name (without folder), from /proc/self/exe.
CdnString GetTranslatorProgramFileName();

// Writes the description as UTF-16LE XML to path, replacing the file only
// when it was written completely. False when it could not be written, with
// *failure "<path>: <reason>".
bool WriteTranslatorDescription(const zp::CdnioDocument& document, const CdnString& path,
                                std::string* failure = nullptr);
