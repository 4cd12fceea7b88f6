// Storage-client costs, each beside the floor or peer it is measured against:
// - an object listing of 1000 entries through the reply handlers, against libxml2's
//   push parser with no handlers on the same pieces (floor);
// - the receive buffer of a get, against std::string appends of the same pieces (peer);
// - a request signature, against the bare HMAC-SHA1 without base64 (floor).

#include "cloud/aws/AWSText.h"
#include "cloud/aws/CurlStreamBuffer.h"
#include "cloud/aws/S3ReplyHandlers.h"
#include "cloud/aws/TransportLibraries.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

using namespace zp;

namespace {

// Times listing parsing, receive buffering and request signing on data held in memory; no
// benchmark here performs a transfer. Each pair works on equal input, so its two results can be
// set side by side: the listing pair parses the same generated XML in kPiece steps, the buffer
// pair takes the same pieces and totals, and the signature pair uses the same key and text. The
// benchmarks that touch libxml2 or a curl handle initialize the transport libraries before their
// timed loop.
std::string listingDocument(int entries) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>photos</Name>"
      "<Prefix>IMAGES/</Prefix><Marker></Marker><IsTruncated>false</IsTruncated>";
  for (int i = 0; i < entries; ++i)
    xml += "<Contents><Key>IMAGES/photo " + std::to_string(i) +
           " &amp; more.jpg</Key><LastModified>"
           "2009-10-12T17:50:30.000Z</LastModified><ETag>&quot;fba9dede5f27731c9771645a39863328&quot;</ETag>"
           "<Size>" +
           std::to_string(1000000 + i) + "</Size><StorageClass>STANDARD</StorageClass></Contents>";
  return xml + "</ListBucketResult>";
}

// Pieces of the size libcurl typically hands over.
constexpr std::size_t kPiece = 16384;

void BM_ListingThroughHandlers(benchmark::State& state) {
  aws::initializeTransportLibraries();
  const std::string xml = listingDocument(1000);
  for (auto _ : state) {
    // Reply and context are new in each round, so entries do not pile up and the parser starts at
    // the beginning of a document.
    aws::s3::ListBucketResponse reply("photos", "IMAGES/", "", -1);
    aws::s3::S3ParseContext context(&reply, aws::s3::kObjectList);
    // The last piece is cut to what is left: 40000 bytes would go in as 16384, 16384 and 7232.
    for (std::size_t at = 0; at < xml.size(); at += kPiece)
      context.parse(xml.data() + at, static_cast<int>(std::min(kPiece, xml.size() - at)), false);
    // The pieces above are all passed as not final, so this empty call tells the parser that the
    // document has ended.
    context.parse(nullptr, 0, true);
    benchmark::DoNotOptimize(reply.objects.entries.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ListingThroughHandlers);

void BM_ListingFloor_PushParserWithoutHandlers(benchmark::State& state) {
  aws::initializeTransportLibraries();
  const std::string xml = listingDocument(1000);
  for (auto _ : state) {
    // All callbacks stay null, so libxml2 tokenizes and checks the text but builds no tree; the
    // magic number marks the table as SAX2.
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    for (std::size_t at = 0; at < xml.size(); at += kPiece)
      xmlParseChunk(parser, xml.data() + at, static_cast<int>(std::min(kPiece, xml.size() - at)), 0);
    xmlParseChunk(parser, nullptr, 0, 1);
    // Freeing the context is enough, because without handlers no document was created that would
    // need its own free.
    xmlFreeParserCtxt(parser);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ListingFloor_PushParserWithoutHandlers);

void BM_ReceiveBuffer(benchmark::State& state) {
  aws::initializeTransportLibraries();
  const std::string piece(kPiece, 'x');
  const std::size_t total = static_cast<std::size_t>(state.range(0));
  // One handle serves all rounds, which keeps its creation out of the timing. Each buffer ends
  // with its round, before the handle is cleaned up.
  CURL* handle = curl_easy_init();
  for (auto _ : state) {
    aws::s3::CurlStreamBuffer buffer(handle);
    // Whole pieces are written, so total should be a multiple of kPiece: 1 << 20 gives 64 pieces
    // and 16 << 20 gives 1024. With another size more bytes would be written than
    // SetBytesProcessed counts.
    for (std::size_t done = 0; done < total; done += piece.size())
      buffer.sputn(piece.data(), static_cast<std::streamsize>(piece.size()));
    benchmark::DoNotOptimize(buffer.bytesReceived());
  }
  curl_easy_cleanup(handle);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ReceiveBuffer)->Arg(1 << 20)->Arg(16 << 20);

void BM_ReceiveBufferPeer_StringAppend(benchmark::State& state) {
  const std::string piece(kPiece, 'x');
  const std::size_t total = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // Starts empty and reserves nothing, so the cost of growing and copying the string is part of
    // the measurement.
    std::string body;
    for (std::size_t done = 0; done < total; done += piece.size())
      body.append(piece);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ReceiveBufferPeer_StringAppend)->Arg(1 << 20)->Arg(16 << 20);

// The empty second line holds the place of the Content-MD5 value, which this request lacks; the
// line break must stay even so.
const std::string kStringToSign =
    "PUT\n\nimage/jpeg\nMon, 14 Dec 2026 14:00:00 GMT\n"
    "x-amz-server-side-encryption:AES256\nx-amz-storage-class:REDUCED_REDUNDANCY\n"
    "/photos/IMAGES%2FPcB1yGx0aQ2Wm4n7r8s9t0u1v2w3x4.jpg";

void BM_Signature(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(aws::signHmacSha1("secret-access-key-of-forty-characters!!", kStringToSign));
}
BENCHMARK(BM_Signature);

void BM_SignatureFloor_BareHmac(benchmark::State& state) {
  const std::string key = "secret-access-key-of-forty-characters!!";
  // EVP_MAX_MD_SIZE fits the longest digest OpenSSL produces; SHA-1 fills 20 bytes of it and sets
  // length to 20.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(kStringToSign.data()), kStringToSign.size(), digest, &length);
    benchmark::DoNotOptimize(digest[0]);
  }
}
BENCHMARK(BM_SignatureFloor_BareHmac);

}  // namespace
