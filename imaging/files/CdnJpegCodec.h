/* Thin C layer over the JPEG library.
 *
 * The library reports fatal errors through a callback that must not return;
 * these functions catch it with setjmp/longjmp inside C frames only, so no
 * C++ frame is ever unwound by longjmp. Every function returns nonzero on
 * success and 0 on failure; after a failure a decoder may only be aborted or
 * freed. Warnings are dropped, except a premature end of the data (also
 * compressed data that stops before the last block), which fails the call
 * that met it: a cut file is an error, not a picture. */
#ifndef CDN_JPEG_CODEC_H
#define CDN_JPEG_CODEC_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum CdnJpegHeaderSpace {
  CDN_JPEG_SPACE_OTHER = 0,
  CDN_JPEG_SPACE_GRAY = 1,
  CDN_JPEG_SPACE_COLOR = 2 /* RGB, YCbCr, CMYK or YCCK: decoded as colour */
};

enum CdnJpegOutput {
  CDN_JPEG_OUT_GRAY = 1, /* one byte per pixel */
  CDN_JPEG_OUT_BGR = 3   /* blue, green, red */
};

typedef struct CdnJpegDecoder CdnJpegDecoder;

/* Reads the header from the current position of file (not closed, not
 * rewound). Null when memory is short; otherwise a decoder to free, whose
 * header fields are valid when *ok is nonzero. */
CdnJpegDecoder* cdn_jpeg_decoder_open(FILE* file, int* ok);
/* The same over bytes bytes at data, which must outlive the decoder. */
CdnJpegDecoder* cdn_jpeg_decoder_open_memory(const unsigned char* data, size_t bytes, int* ok);
void cdn_jpeg_decoder_free(CdnJpegDecoder* decoder);

/* Why the last call failed: "truncated" for a premature end of the data,
 * else the library's message. */
const char* cdn_jpeg_error_text(const CdnJpegDecoder* decoder);
unsigned cdn_jpeg_width(const CdnJpegDecoder* decoder);
unsigned cdn_jpeg_height(const CdnJpegDecoder* decoder);
enum CdnJpegHeaderSpace cdn_jpeg_header_space(const CdnJpegDecoder* decoder);
/* The fewest bytes of entropy-coded data that can describe every block of
 * the frame: a Huffman code is at least one bit, so a sequential scan spends
 * at least two bits on a block (its DC difference and the end of its AC
 * coefficients) and a progressive file at least one (in the first DC scan
 * every component must have). Arithmetic-coded frames are held to the
 * progressive bound. A header claiming more than its file can carry is
 * damaged, and no buffer is made for it. */
unsigned long long cdn_jpeg_least_data_bytes(const CdnJpegDecoder* decoder);
/* Nonzero when the frame is one interleaved scan (no whole-frame buffer):
 * skipping rows then costs only their entropy decoding. */
int cdn_jpeg_single_scan(const CdnJpegDecoder* decoder);
/* Output rows decoded together (one row of MCUs) at full size. */
unsigned cdn_jpeg_rows_per_band(const CdnJpegDecoder* decoder);

/* Starts decompression to the given output (full size, no scaling). */
int cdn_jpeg_start(CdnJpegDecoder* decoder, enum CdnJpegOutput output);
/* Decodes the next rows into rows[0..count-1] (each at least width x
 * output bytes); all count rows or failure. */
int cdn_jpeg_read_rows(CdnJpegDecoder* decoder, unsigned char* const* rows, unsigned count);
/* Decodes and drops count rows. */
int cdn_jpeg_skip_rows(CdnJpegDecoder* decoder, unsigned count);
/* Checks that the whole stream was read without a premature end. */
int cdn_jpeg_finish(CdnJpegDecoder* decoder);
/* Ends a decompression that stopped before the last row. */
void cdn_jpeg_abort(CdnJpegDecoder* decoder);

typedef struct CdnJpegEncodeSettings {
  unsigned width, height;
  int components; /* 3: rows are blue, green, red; 1: grey */
  int quality;    /* clamped to 1..100 by the library, baseline tables */
  int progressive;
  int optimize;
  int smoothing; /* applied when above 0, at most 100 */
} CdnJpegEncodeSettings;

/* Writes a JFIF stream of height rows (rows[0] is the top row) to file.
 * With rows null no row is handed over, so the stream is left unfinished
 * and the call fails. */
int cdn_jpeg_encode(FILE* file, const CdnJpegEncodeSettings* settings, unsigned char* const* rows);

#ifdef __cplusplus
}
#endif

#endif
