#include "imaging/files/CdnJpegCodec.h"

#include <jerror.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <stdlib.h>

#define CDN_JPEG_MAX_MEMORY 0x7FF00000L

typedef struct CdnJpegErrors {
  struct jpeg_error_mgr mgr;
  jmp_buf jump;
  int prematureEnd;
  char message[JMSG_LENGTH_MAX]; /* the library's text of the fatal error */
} CdnJpegErrors;

static void cdn_jpeg_error_exit(j_common_ptr cinfo) {
  CdnJpegErrors* errors = (CdnJpegErrors*)cinfo->err;
  (*cinfo->err->format_message)(cinfo, errors->message);
  longjmp(errors->jump, 1);
}

static void cdn_jpeg_emit_message(j_common_ptr cinfo, int level) {
  CdnJpegErrors* errors = (CdnJpegErrors*)cinfo->err;
  /* The data ended (file cut short) or a marker came before the data of
   * every block was read: the picture is incomplete. */
  if (level < 0 && (errors->mgr.msg_code == JWRN_JPEG_EOF || errors->mgr.msg_code == JWRN_HIT_MARKER))
    errors->prematureEnd = 1;
}

static void cdn_jpeg_output_message(j_common_ptr cinfo) { (void)cinfo; }

static void cdn_jpeg_errors_init(CdnJpegErrors* errors) {
  jpeg_std_error(&errors->mgr);
  errors->mgr.error_exit = cdn_jpeg_error_exit;
  errors->mgr.emit_message = cdn_jpeg_emit_message;
  errors->mgr.output_message = cdn_jpeg_output_message;
  errors->prematureEnd = 0;
  errors->message[0] = '\0';
}

/* The compressed data is read in blocks of this size: the library's fast
 * entropy decoder runs only while the buffer holds the data of a whole MCU
 * row's worth of blocks, which a small buffer often does not. */
#define CDN_JPEG_INPUT_BYTES 65536

typedef struct CdnJpegSource {
  struct jpeg_source_mgr mgr;
  FILE* file;
  int startOfFile;
  JOCTET buffer[CDN_JPEG_INPUT_BYTES];
} CdnJpegSource;

struct CdnJpegDecoder {
  struct jpeg_decompress_struct cinfo;
  CdnJpegErrors errors;
  CdnJpegSource source;
  int created;
};

static void cdn_jpeg_source_init(j_decompress_ptr cinfo) { ((CdnJpegSource*)cinfo->src)->startOfFile = 1; }

/* An empty file is an error; data that ends early is warned (the decoder
 * then fails the call) and ended with an end-of-image marker. */
static boolean cdn_jpeg_source_fill(j_decompress_ptr cinfo) {
  CdnJpegSource* source = (CdnJpegSource*)cinfo->src;
  size_t got = fread(source->buffer, 1, CDN_JPEG_INPUT_BYTES, source->file);
  if (got == 0) {
    if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = (JOCTET)0xFF;
    source->buffer[1] = (JOCTET)JPEG_EOI;
    got = 2;
  }
  source->mgr.next_input_byte = source->buffer;
  source->mgr.bytes_in_buffer = got;
  source->startOfFile = 0;
  return TRUE;
}

static void cdn_jpeg_source_skip(j_decompress_ptr cinfo, long count) {
  CdnJpegSource* source = (CdnJpegSource*)cinfo->src;
  if (count <= 0) return;
  while (count > (long)source->mgr.bytes_in_buffer) {
    count -= (long)source->mgr.bytes_in_buffer;
    (void)cdn_jpeg_source_fill(cinfo);
  }
  source->mgr.next_input_byte += (size_t)count;
  source->mgr.bytes_in_buffer -= (size_t)count;
}

static void cdn_jpeg_source_term(j_decompress_ptr cinfo) { (void)cinfo; }

static void cdn_jpeg_source_attach(CdnJpegDecoder* d, FILE* file) {
  d->source.mgr.init_source = cdn_jpeg_source_init;
  d->source.mgr.fill_input_buffer = cdn_jpeg_source_fill;
  d->source.mgr.skip_input_data = cdn_jpeg_source_skip;
  d->source.mgr.resync_to_restart = jpeg_resync_to_restart;
  d->source.mgr.term_source = cdn_jpeg_source_term;
  d->source.mgr.bytes_in_buffer = 0;
  d->source.mgr.next_input_byte = NULL;
  d->source.file = file;
  d->cinfo.src = &d->source.mgr;
}

/* A decoder with its error handler and memory bound, before a source is
 * given; NULL without memory, not created when the library refused. */
static CdnJpegDecoder* cdn_jpeg_decoder_create(void) {
  CdnJpegDecoder* d = (CdnJpegDecoder*)calloc(1, sizeof(CdnJpegDecoder));
  if (!d) return NULL;
  cdn_jpeg_errors_init(&d->errors);
  d->cinfo.err = &d->errors.mgr;
  if (setjmp(d->errors.jump)) return d;
  jpeg_create_decompress(&d->cinfo);
  d->created = 1;
  /* Whole-image buffers (progressive files) of an untrusted header may not
   * grow past what a raster may hold; there is no backing store, so a
   * larger request fails instead of allocating. */
  d->cinfo.mem->max_memory_to_use = CDN_JPEG_MAX_MEMORY;
  return d;
}

CdnJpegDecoder* cdn_jpeg_decoder_open(FILE* file, int* ok) {
  CdnJpegDecoder* d = cdn_jpeg_decoder_create();
  *ok = 0;
  if (!d || !d->created) return d;
  if (setjmp(d->errors.jump)) return d;
  cdn_jpeg_source_attach(d, file);
  jpeg_read_header(&d->cinfo, TRUE);
  *ok = !d->errors.prematureEnd;
  return d;
}

CdnJpegDecoder* cdn_jpeg_decoder_open_memory(const unsigned char* data, size_t bytes, int* ok) {
  CdnJpegDecoder* d = cdn_jpeg_decoder_create();
  *ok = 0;
  if (!d || !d->created) return d;
  if (setjmp(d->errors.jump)) return d;
  /* Empty data is an error; data that ends early is warned and ended with
   * an end-of-image marker, as from a file. */
  jpeg_mem_src(&d->cinfo, data, (unsigned long)bytes);
  jpeg_read_header(&d->cinfo, TRUE);
  *ok = !d->errors.prematureEnd;
  return d;
}

int cdn_jpeg_single_scan(const CdnJpegDecoder* d) {
  return !d->cinfo.progressive_mode && !jpeg_has_multiple_scans((j_decompress_ptr)&d->cinfo);
}

unsigned cdn_jpeg_rows_per_band(const CdnJpegDecoder* d) {
  return (unsigned)d->cinfo.max_v_samp_factor * DCTSIZE;
}

void cdn_jpeg_decoder_free(CdnJpegDecoder* d) {
  if (!d) return;
  if (d->created) jpeg_destroy_decompress(&d->cinfo);
  free(d);
}

const char* cdn_jpeg_error_text(const CdnJpegDecoder* d) {
  if (d->errors.prematureEnd) return "truncated";
  return d->errors.message[0] ? d->errors.message : "damaged file";
}

unsigned cdn_jpeg_width(const CdnJpegDecoder* d) { return d->cinfo.image_width; }
unsigned cdn_jpeg_height(const CdnJpegDecoder* d) { return d->cinfo.image_height; }

unsigned long long cdn_jpeg_least_data_bytes(const CdnJpegDecoder* d) {
  const unsigned long long bitsPerBlock = d->cinfo.progressive_mode || d->cinfo.arith_code ? 1 : 2;
  unsigned long long blocks = 0;
  int c;
  for (c = 0; c < d->cinfo.num_components; ++c)
    blocks += (unsigned long long)d->cinfo.comp_info[c].width_in_blocks * d->cinfo.comp_info[c].height_in_blocks;
  return (blocks * bitsPerBlock + 7) / 8;
}

enum CdnJpegHeaderSpace cdn_jpeg_header_space(const CdnJpegDecoder* d) {
  switch (d->cinfo.out_color_space) {
    case JCS_GRAYSCALE: return CDN_JPEG_SPACE_GRAY;
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_CMYK:
    case JCS_YCCK: return CDN_JPEG_SPACE_COLOR;
    default: return CDN_JPEG_SPACE_OTHER;
  }
}

int cdn_jpeg_start(CdnJpegDecoder* d, enum CdnJpegOutput output) {
  if (setjmp(d->errors.jump)) return 0;
  d->cinfo.out_color_space = output == CDN_JPEG_OUT_BGR ? JCS_EXT_BGR : JCS_GRAYSCALE;
  jpeg_start_decompress(&d->cinfo);
  return !d->errors.prematureEnd;
}

static int cdn_jpeg_read_loop(CdnJpegDecoder* d, unsigned char* const* rows, unsigned count) {
  unsigned done = 0;
  while (done < count) {
    const JDIMENSION got = jpeg_read_scanlines(&d->cinfo, (JSAMPARRAY)(rows + done), (JDIMENSION)(count - done));
    if (got == 0 || d->errors.prematureEnd) return 0;
    done += got;
  }
  return 1;
}

int cdn_jpeg_read_rows(CdnJpegDecoder* d, unsigned char* const* rows, unsigned count) {
  if (setjmp(d->errors.jump)) return 0;
  return cdn_jpeg_read_loop(d, rows, count);
}

int cdn_jpeg_skip_rows(CdnJpegDecoder* d, unsigned count) {
  if (setjmp(d->errors.jump)) return 0;
  if (count > 0 && jpeg_skip_scanlines(&d->cinfo, count) != count) return 0;
  return !d->errors.prematureEnd;
}

int cdn_jpeg_finish(CdnJpegDecoder* d) {
  if (setjmp(d->errors.jump)) return 0;
  jpeg_finish_decompress(&d->cinfo);
  return !d->errors.prematureEnd;
}

void cdn_jpeg_abort(CdnJpegDecoder* d) {
  if (d->created) jpeg_abort_decompress(&d->cinfo);
}

int cdn_jpeg_encode(FILE* file, const CdnJpegEncodeSettings* s, unsigned char* const* rows) {
  struct jpeg_compress_struct cinfo;
  CdnJpegErrors errors;
  volatile int created = 0;
  cdn_jpeg_errors_init(&errors);
  cinfo.err = &errors.mgr;
  if (setjmp(errors.jump)) {
    if (created) jpeg_destroy_compress(&cinfo);
    return 0;
  }
  jpeg_create_compress(&cinfo);
  created = 1;
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = s->width;
  cinfo.image_height = s->height;
  if (s->components == 3) {
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
  } else {
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
  }
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, s->quality, TRUE);
  cinfo.optimize_coding = s->optimize ? TRUE : FALSE;
  if (s->smoothing > 0) cinfo.smoothing_factor = s->smoothing > 100 ? 100 : s->smoothing;
  if (s->progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (rows) {
    while (cinfo.next_scanline < cinfo.image_height)
      jpeg_write_scanlines(&cinfo, (JSAMPARRAY)(rows + cinfo.next_scanline), cinfo.image_height - cinfo.next_scanline);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 1;
}
