// CdnAVISequenceSaver: writes frames as the video stream of an AVI file
// (CdnAviContainer), every frame a key frame, through the compressor chosen
// by four-character code (CdnVideoCompressor: "DIB ", "MJPG", and "MSVC"
// falling back to "MJPG").
//
// All frames must have the first frame's size and pixel layout: a frame that
// differs is refused with AviErrors::BadFormat and nothing is written.
// The movie is written under a temporary name and put in place by Close; a
// movie whose first frame cannot be written (a pixel layout the compressor
// does not take, such as float) leaves no file, and an existing file of that
// name stays as it was.
#pragma once

#include "imaging/sequences/CdnAviContainer.h"
#include "imaging/sequences/CdnSequenceSaver.h"

#include <memory>
#include <vector>

namespace zp {
inline namespace imaging {

// The compressor choice, as the platform's compressor dialog fills it.
struct CdnCompressorVariables {
  std::int32_t size = 0;        // 64 once cleared for the dialog
  std::uint32_t handler = 0;    // chosen compressor code, 0 none
  std::int32_t quality = 0;     // 0..10000
  bool compressorOpen = false;  // the choice left a compressor to ask for state
};

// What the user picks; the dialog itself belongs to the user interface.
class CdnCodecChooser {
public:
  virtual ~CdnCodecChooser() = default;
  // Fills the handler and quality; false when the user cancels.
  virtual bool Choose(CdnCompressorVariables& variables) = 0;
};

// Everything the writer keeps about its compressor and open file.
struct CdnAVICodecSettings {
  std::unique_ptr<CdnAviContainer> file;  // none when closed
  CdnAviStreamInfo streamInfo;
  CdnAviStreamInfo options;  // compression options: handler, quality
  bool optionsValid = false;
  CdnCompressorVariables variables;
  std::vector<std::uint8_t> state;  // compressor state bytes

  CdnAVICodecSettings() = default;
  // Copies the variables and the state; no file, zeroed options.
  CdnAVICodecSettings(const CdnAVICodecSettings& other) : variables(other.variables), state(other.state) {}
  CdnAVICodecSettings& operator=(const CdnAVICodecSettings&) = delete;
};

class CdnAVISequenceSaver : public CdnSequenceSaver {
public:
  explicit CdnAVISequenceSaver(std::uint32_t codec);
  ~CdnAVISequenceSaver() override;

  CdnAVISequenceSaver* Clone() const override;
  int Open(const CdnString& path) override;
  int AddFrame(const CdnImage* frame) override;
  int Close() override;
  // Ends the movie without putting it in place: a file at its name stays.
  void Abandon();
  CdnString GetFileName() const override { return fileName; }
  using CdnSequenceSaver::GetFileName;

  // Frames per second: the value truncated toward zero.
  void SetFrameRate(float rate) { framesPerSecond = static_cast<int>(rate); }
  int GetFrameRate() const { return framesPerSecond; }
  CdnString GetCodecName() const { return codecName; }
  // Lets the user pick a compressor; a cancel leaves the variables cleared
  // (quality 7500 at the next Open). Returns 0.
  int ChooseCodec(CdnCodecChooser& chooser);
  // The compressor's short name, "uncompressed" for "DIB " or "unknown
  // codec"; records the code as the chosen handler when it has a compressor.
  CdnString CodecName(std::uint32_t code);

  const CdnCompressorVariables& GetVariables() const { return settings->variables; }
  const std::vector<std::uint8_t>& GetState() const { return settings->state; }
  // Handler and quality of the stream of the last Open.
  const CdnAviStreamInfo& GetStreamInfo() const { return settings->streamInfo; }

private:
  CdnAVISequenceSaver(const CdnAVISequenceSaver& other);

  bool formatSet = false;
  bool libraryStarted = false;
  bool open = false;
  int nextFrame = 0;
  int framesPerSecond = 25;
  std::uint32_t codecCode;
  CdnString fileName;
  CdnString codecName;
  std::unique_ptr<CdnAVICodecSettings> settings;
  // Layout of the first frame, which every later frame must match.
  int frameKind = 0, frameWidth = 0, frameHeight = 0;
};

}  // namespace imaging
}  // namespace zp
