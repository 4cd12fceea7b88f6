/*
 * Turns a run of images into an AVI movie. Open settles the compressor and creates the container,
 * AddFrame narrows 16-bit frames to 8 bits, compresses them and appends them, and Close or Abandon
 * ends the file. The compressor choice lives in the settings, outlasts each movie and takes effect
 * at the next Open. The first frame after Open fixes the stream format that later frames are
 * checked against.
 */
#include "imaging/sequences/CdnAVISequenceSaver.h"

#include "imaging/sequences/CdnNumberedName.h"
#include "imaging/sequences/CdnVideoCompressor.h"
#include "imaging/model/CdnPixelConversion.h"

namespace zp {
inline namespace imaging {

namespace {
constexpr std::uint32_t kVideoStream = 0x73646976;  // "vids"
constexpr int kDefaultQuality = 7500;
}  // namespace

CdnAVISequenceSaver::CdnAVISequenceSaver(std::uint32_t codec)
    : codecCode(codec), settings(std::make_unique<CdnAVICodecSettings>()) {
  // Needs the settings object made above, because CodecName also records the handler in it.
  codecName = CodecName(codec);
  if (codec == CdnVideoCompressor::CodeMSVC) settings->variables.quality = 8500;
}

// The copy starts closed: it takes the choices but not the file, so two savers never write one
// movie. It needs its own Open.
CdnAVISequenceSaver::CdnAVISequenceSaver(const CdnAVISequenceSaver& other)
    : CdnSequenceSaver(),
      nextFrame(other.nextFrame),
      framesPerSecond(other.framesPerSecond),
      codecCode(other.codecCode),
      fileName(other.fileName),
      codecName(other.codecName),
      settings(std::make_unique<CdnAVICodecSettings>(*other.settings)) {}

// Finishes a movie still open and puts it in place, but its error is lost; call Close to learn it.
CdnAVISequenceSaver::~CdnAVISequenceSaver() { Close(); }

CdnAVISequenceSaver* CdnAVISequenceSaver::Clone() const { return new CdnAVISequenceSaver(*this); }

CdnString CdnAVISequenceSaver::CodecName(std::uint32_t code) {
  const CdnString name = CdnVideoCompressor::ShortName(code);
  if (!name.IsEmpty()) {
    settings->variables.handler = code;
    return name;
  }
  if (code == CdnVideoCompressor::CodeDIB) return CdnString("uncompressed");
  // Handler 0 makes Open fall back to the constructor's code.
  settings->variables.handler = 0;
  return CdnString("unknown codec");
}

int CdnAVISequenceSaver::ChooseCodec(CdnCodecChooser& chooser) {
  // Cleared before asking, so a cancel also drops the earlier choice, while codecName keeps its
  // old text.
  settings->variables = CdnCompressorVariables{};
  settings->variables.size = 64;
  if (!chooser.Choose(settings->variables)) return 0;
  // Runs before the handler is read again below, since it zeroes a code it does not know.
  codecName = CodecName(settings->variables.handler);
  if (settings->variables.compressorOpen) {
    settings->state.clear();
    if (CdnVideoCompressor::Resolve(settings->variables.handler) == CdnVideoCompressor::CodeMJPG)
      settings->state = CdnVideoCompressor::MakeState(settings->variables.quality);
  }
  return 0;
}

int CdnAVISequenceSaver::Open(const CdnString& path) {
  libraryStarted = true;
  nextFrame = 0;
  formatSet = false;
  // A frame-number placeholder in the name still yields one movie file; the
  // file opened (and replaced) is the name without it.
  const CdnString target = CdnNumberedName(path).GetBaseName();
  const CdnCompressorVariables& v = settings->variables;
  CdnAviStreamInfo info;
  info.type = kVideoStream;
  info.handler = v.handler ? v.handler : codecCode;
  info.scale = 1;
  // With scale 1 the rate is frames per second. A frame rate of 0.5 was truncated to 0 and is
  // written as 1.
  info.rate = framesPerSecond > 0 ? static_cast<std::uint32_t>(framesPerSecond) : 1;
  info.quality = v.handler ? static_cast<std::uint32_t>(v.quality) : kDefaultQuality;
  settings->streamInfo = info;
  if (!CdnVideoCompressor::Resolve(info.handler)) {
    Close();
    return AviErrors::NoCompressor;
  }
  // The file names the compressor that actually writes the frames.
  CdnAviStreamInfo written = info;
  written.handler = CdnVideoCompressor::Resolve(info.handler);
  // Replacing the pointer destroys a container left from an earlier Open, which finishes that
  // movie before the new one is created.
  settings->file = std::make_unique<CdnAviContainer>();
  if (const int error = settings->file->Create(target, written)) {
    Close();
    return error;
  }
  fileName = path;
  // Keeps the requested handler rather than the resolved one; AddFrame resolves it again for each
  // frame.
  settings->options = info;
  settings->optionsValid = true;
  open = true;
  return 0;
}

int CdnAVISequenceSaver::AddFrame(const CdnImage* frame) {
  if (!open || !frame) return AviErrors::NotOpen;
  // Holds the 8-bit copy until the function returns, as frame points into it from then on. The
  // caller's image is not changed.
  std::unique_ptr<CdnImage> temporary;
  const int kind = frame->GetPixelKind();
  const int to = kind == PixelGray16    ? PixelGray8
                 : kind == PixelColor16 ? PixelColor
                 : kind == PixelRGBA16  ? PixelRGBA
                                        : 0;
  if (to) {
    try {
      temporary.reset(MakeConvertedImage(to, *frame));
    } catch (CdnImage::EException) {
      return AviErrors::BadFormat;
    }
    frame = temporary.get();
  }
  const std::uint32_t compressor = CdnVideoCompressor::Resolve(settings->options.handler);
  if (!formatSet) {
    std::vector<std::uint8_t> format;
    int error = AviErrors::BadFormat;
    if (CdnVideoCompressor::MakeFormat(compressor, *frame, format))
      error = settings->file->SetFormat(format, frame->GetWidth(), frame->GetHeight());
    if (error) {
      Close();
      return error;
    }
    formatSet = true;
    // Recorded after the narrowing, so a 16-bit colour frame may follow an 8-bit colour frame of
    // the same size.
    frameKind = frame->GetPixelKind();
    frameWidth = frame->GetWidth();
    frameHeight = frame->GetHeight();
  } else if (frame->GetPixelKind() != frameKind || frame->GetWidth() != frameWidth ||
             frame->GetHeight() != frameHeight) {
    return AviErrors::BadFormat;
  }
  ++nextFrame;
  if (compressor == CdnVideoCompressor::CodeDIB)  // the pixel block as it is, no copy
    return settings->file->WriteFrame(frame->GetPixels(),
                                      static_cast<std::size_t>(frame->GetRowBytes()) * frame->GetHeight(), false);
  // The quality in the state bytes comes first; the stream's quality is the fallback.
  const int quality = CdnVideoCompressor::QualityOfState(settings->state, static_cast<int>(settings->options.quality));
  std::vector<std::uint8_t> data;
  if (!CdnVideoCompressor::Compress(compressor, quality, *frame, data)) return AviErrors::Unsupported;
  return settings->file->WriteFrame(data.data(), data.size(), compressor != CdnVideoCompressor::CodeDIB);
}

void CdnAVISequenceSaver::Abandon() {
  // Must come before Close, which would otherwise commit the movie.
  if (settings->file) settings->file->Abandon();
  Close();
}

int CdnAVISequenceSaver::Close() {
  int result = 0;
  if (settings->file) {
    result = settings->file->Close();
    settings->file.reset();
  }
  libraryStarted = false;
  formatSet = false;
  open = false;
  fileName = CdnString();
  return result;
}

}  // namespace imaging
}  // namespace zp
