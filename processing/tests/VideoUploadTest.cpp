// The video upload against a stand-in of the video service on loopback over
// TLS with a test certificate authority: the Atom entry, the streamed body,
// sign-in with awkward passwords, certificate and address checks, progress,
// the watch link, failures and abort.
#include "processing/CkvVexholmYoutubeUpload.h"
#include "processing/tests/VideoServiceStandIn.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace zp;

namespace zp::storage::cloud {
namespace {

using namespace video_service_standin;

// Each test gets its own service, with an empty request list and a new port, and its own movie
// file on disk. The bytes are also kept in memory for comparing them with the body that arrived.
class VideoUploadTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp() keeps the test body from running, so the tests below may take the service
    // for granted.
    if (!Certificates().ok) GTEST_SKIP() << "openssl could not make the test certificates";
    service = std::make_unique<VideoServiceStandIn>(Certificates());
    ASSERT_TRUE(movieDir.isValid());
    movie = movieDir.filePath(QStringLiteral("tour.avi"));
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    movieBytes.resize(300000);
    for (int i = 0; i < movieBytes.size(); ++i)
      movieBytes[i] = char((i * 131 + i / 977) & 0xff);
    file.write(movieBytes);
  }

  // The uploader is not signed in yet. The texts hold an accented letter, "&" and "<", so each
  // upload also exercises the escaping and the encoding of the header values.
  std::unique_ptr<CkvVexholmYoutubeUpload> makeUploader(bool trustTestAuthority = true) {
    auto uploader = std::make_unique<CkvVexholmYoutubeUpload>(nullptr, service->settings(trustTestAuthority));
    uploader->SetMovieFile(movie);
    uploader->SetTitle(QStringLiteral("Café & Tour"));
    uploader->SetSlug(QStringLiteral("Café & Tour.avi"));
    uploader->SetDescription(QStringLiteral("A <small> house"));
    return uploader;
  }

  std::unique_ptr<VideoServiceStandIn> service;
  QTemporaryDir movieDir;
  QString movie;
  QByteArray movieBytes;
};

// The Atom entry as the head carries it: from the XML declaration to </entry>.
QByteArray AtomEntry(const QByteArray& head) {
  // Needs both marks in the head. The end is moved past the closing tag, so the result is a
  // complete XML document without the multipart lines around it.
  const int start = head.indexOf("<?xml");
  const int end = head.indexOf("</entry>") + int(strlen("</entry>"));
  return head.mid(start, end - start);
}

TEST(VideoUploadEntry, VisibilityChoicesAndMarkupAreWellFormed) {
  struct Case {
    const char* choice;
    bool isPublic, unlisted, privateElement, accessElement;
  };
  // An unlisted video is a public one with an extra element that denies listing, so both flags are
  // set. Private is what remains when neither is set, and it is the only choice that writes the
  // yt:private element.
  const Case cases[] = {{"Public", true, false, false, false},
                        {"Unlisted", true, true, false, true},
                        {"Private", false, false, true, false}};
  // The check with xmllint is an extra: where the program is not installed, the comparisons of
  // text still run.
  const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
  QTemporaryDir dir;
  for (const Case& c : cases) {
    // Built without a parent or settings; the head is made from the uploader's own fields and
    // needs no service.
    CkvVexholmYoutubeUpload uploader;
    uploader.SetPublic(c.isPublic);
    uploader.SetUnlisted(c.unlisted);
    uploader.SetTitle(QStringLiteral("Château & <Tour>"));
    uploader.SetDescription(QStringLiteral("Façade à l'aube & plus"));
    const QByteArray head = uploader.MakeUploadHead("12345");
    EXPECT_EQ(head.contains("<yt:private"), c.privateElement) << c.choice;
    EXPECT_EQ(head.contains("<yt:accessControl action=\"list\" permission=\"denied\"/>"), c.accessElement) << c.choice;
    EXPECT_TRUE(head.startsWith("--12345\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n\r\n"));
    // The head ends with the blank line that closes the second part's headers, so the first byte
    // of the movie can follow directly.
    EXPECT_TRUE(head.endsWith("--12345\r\nContent-Type: video/mpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n"));
    // The title's "&" and "<" have to arrive as entities. Left raw they would make the entry
    // malformed, and the accented letter has to be UTF-8, as the part's header declares.
    EXPECT_TRUE(head.contains(QString::fromUtf8("Château &amp; &lt;Tour&gt;").toUtf8()));
    EXPECT_TRUE(head.contains("desktop, 3_0_0_90"));
    if (!xmllint.isEmpty()) {
      const QString path = dir.filePath(QStringLiteral("entry.xml"));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(AtomEntry(head));
      file.close();
      QProcess lint;
      lint.start(xmllint, {QStringLiteral("--noout"), path});
      ASSERT_TRUE(lint.waitForFinished(30000));
      EXPECT_EQ(lint.exitCode(), 0) << c.choice << ": " << lint.readAllStandardError().constData();
    }
  }
  // The leading line break ends the movie part, and the two dashes after the boundary mark the end
  // of the whole body. Without them the receiver could not tell a complete body from one cut
  // short.
  EXPECT_EQ(CkvVexholmYoutubeUpload::MakeUploadTail("9"), QByteArray("\r\n--9--\r\n"));
}

TEST(VideoUploadEntry, DefaultsAndSettings) {
  CkvVexholmYoutubeUpload uploader;
  EXPECT_EQ(uploader.GetKeywords(), QStringLiteral("Brinmark, Zelvo Pindle, Vexholm, 3D model photo"));
  EXPECT_EQ(uploader.GetDeveloperTags(), QStringLiteral("Brinmark, ZelvoPindle, desktop, 3_0_0_90"));
  const CkvVideoServiceSettings defaults = CkvVideoServiceSettings::Defaults();
  EXPECT_EQ(defaults.developerKey.size(), 98);
  // The key is sent as part of a request header, so it is held to letters, digits, "-" and "_".
  // The cast matters because isalnum() is undefined for negative char values.
  for (const char c : defaults.developerKey)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  // Password and token travel to these addresses, so the built-in ones must not be plain http.
  for (const QUrl& address : {defaults.signInAddress, defaults.uploadAddress, defaults.apiAddress})
    EXPECT_EQ(address.scheme(), QStringLiteral("https"));

  QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("VideoUploadTest"),
                     QStringLiteral("ADT_CONFIG"));
  settings.setValue(QStringLiteral("VideoService/DeveloperKey"), QStringLiteral("key-from-settings"));
  settings.setValue(QStringLiteral("VideoService/UploadAddress"), QStringLiteral("https://up.example/u"));
  // Written out before Read() looks for the values under the same organisation name.
  settings.sync();
  const CkvVideoServiceSettings read = CkvVideoServiceSettings::Read(QStringLiteral("VideoUploadTest"));
  EXPECT_EQ(read.developerKey, QByteArray("key-from-settings"));
  EXPECT_EQ(read.uploadAddress, QUrl(QStringLiteral("https://up.example/u")));
  // Only two keys were stored. One that is missing falls back to its default and does not come
  // back empty.
  EXPECT_EQ(read.signInAddress, defaults.signInAddress);
}

// The token is all that follows the first "=" of the Auth line, up to the end of the line or of
// the text: "Auth=x=y" gives "x=y". An answer without such a line gives an empty token.
TEST(VideoUploadEntry, SignInTokenAndWatchLinkTables) {
  const std::pair<const char*, const char*> tokens[] = {
      {"SID=a\nLSID=b\nAuth=xyz\n", "xyz"},
      {"SID=a\nLSID=b\nAuth=x=y", "x=y"},
      {"SID=a\nLSID=b\n", ""},
      {"SID=a\nLSID=b\nnothing", ""},
      {"", ""},
  };
  for (const auto& [body, token] : tokens)
    EXPECT_EQ(CkvVexholmYoutubeUpload::ReadSignInToken(body), QByteArray(token)) << body;

  const QString watch = QString::fromLatin1(kWatch);
  // The id ends at the first character that cannot belong to it, or at the end of the text:
  // "Ab_1&amp;x=1" gives Ab_1. The address is compared with regard to case, so the third body has
  // no link; nullptr stands for that in the table.
  const std::pair<const char*, const char*> links[] = {
      {"<a href='http://www.videoservice.example/watch?v=Ab_1&amp;x=1'/>", "Ab_1"},
      {"...http://www.videoservice.example/watch?v=Q9", "Q9"},
      {"HTTP://WWW.VIDEOSERVICE.EXAMPLE/WATCH?V=no", nullptr},
      {"no address here", nullptr},
  };
  for (const auto& [body, id] : links) {
    const QString link = CkvVexholmYoutubeUpload::FindWatchLink(QString::fromLatin1(body), watch);
    if (!id)
      EXPECT_TRUE(link.isEmpty()) << body;
    else
      EXPECT_EQ(link, watch + QLatin1String(id)) << body;
  }
  const QByteArray form =
      CkvVexholmYoutubeUpload::MakeSignInForm(QStringLiteral("a+b@x.org"), QStringLiteral("p&%1 ü"));
  // The "+" must become %2B, as form decoders commonly read a bare plus as a space. "&" and "%"
  // would otherwise split the form or start an escape, and the accented letter is sent as its two
  // UTF-8 bytes, %C3%BC.
  EXPECT_EQ(form, QByteArray("Email=a%2Bb%40x.org&Passwd=p%26%251%20%C3%BC&service=youtube&source="
                             "Brinmark-ZelvoPindle-desktop1.0"));
  EXPECT_EQ(CkvVexholmYoutubeUpload::MakeBoundary().size() > 3, true);
}

// The body is 100 bytes of head, 1000 of movie and 9 of tail, so 1109 in all, and each piece size
// has to deliver exactly these in order.
TEST(VideoUploadBody, ReadInSmallPiecesGivesHeadMovieAndTail) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("m.avi"));
  QByteArray movie(1000, '\0');
  for (int i = 0; i < movie.size(); ++i)
    movie[i] = char(i * 7);
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(movie);
  }
  const QByteArray head(100, 'h'), tail("\r\n--b--\r\n");
  // Sizes 99, 100 and 101 probe the seam between head and movie: 99 leaves one byte of the head
  // for the next read, 100 stops right at the seam and 101 crosses it. 4096 takes in all three
  // parts at once.
  for (const int piece : {1, 7, 99, 100, 101, 4096}) {
    VexholmUploadFile body(path, head, tail);
    ASSERT_TRUE(body.OpenUpload());
    EXPECT_EQ(body.size(), head.size() + movie.size() + tail.size());
    QByteArray all;
    char buffer[4096];
    qint64 n;
    while ((n = body.read(buffer, piece)) > 0)
      all.append(buffer, int(n));
    // The end is reported as 0; a negative result would mean a read error.
    EXPECT_EQ(n, 0) << piece;
    EXPECT_EQ(all, head + movie + tail) << "pieces of " << piece;
    // The body can only be read, so a write is refused without touching the movie file.
    EXPECT_EQ(body.write("x", 1), -1);
    // Rewound, the body is delivered again from the start.
    ASSERT_TRUE(body.seek(0));
    // 200 bytes are the whole head and the first 100 of the movie, which shows that seek(0)
    // rewinds both. The network layer depends on this when it has to send a body a second time,
    // for example after a 307 redirect.
    EXPECT_EQ(body.read(200), head + movie.left(100));
    body.CloseUpload();
    EXPECT_FALSE(body.isOpen());
  }
  VexholmUploadFile missing(dir.filePath(QStringLiteral("none.avi")), head, tail);
  // An unreadable movie is noticed on opening, before anything is sent, and the device stays
  // closed.
  EXPECT_FALSE(missing.OpenUpload());
  EXPECT_FALSE(missing.isOpen());
}

// Each password breaks a form that is escaped badly: "%20" must not turn into a space, a lone "%"
// is no valid escape, and "a=b&c=d" would split into further fields.
TEST_F(VideoUploadTest, PasswordsWithFormCharactersSignIn) {
  for (const char* password : {"p&ss%20w", "100%", "a=b&c=d", "Grüße"}) {
    service->password = QString::fromUtf8(password);
    // A new uploader for each password, so IsSignedIn() cannot be left true by the previous round.
    auto uploader = makeUploader();
    QSignalSpy ok(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordSucceeded);
    QSignalSpy failed(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed);
    uploader->Login(service->account, service->password);
    // Waits for either outcome, so a refused password fails at the count below at once and not
    // after the time limit.
    ASSERT_TRUE(WaitUntil([&] { return ok.count() + failed.count() > 0; })) << password;
    EXPECT_EQ(ok.count(), 1) << password;
    EXPECT_TRUE(uploader->IsSignedIn());
  }
  // A wrong password clears the token of the earlier sign-in.
  service->password = QStringLiteral("right");
  auto uploader = makeUploader();
  QSignalSpy ok(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordSucceeded);
  QSignalSpy failed(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed);
  uploader->Login(service->account, QStringLiteral("right"));
  ASSERT_TRUE(WaitUntil([&] { return ok.count() == 1; }));
  // The same uploader that holds a valid token now signs in with the wrong password; keeping the
  // old token would let later uploads go on as if this sign-in had worked.
  uploader->Login(service->account, QStringLiteral("wrong"));
  ASSERT_TRUE(WaitUntil([&] { return failed.count() == 1; }));
  EXPECT_FALSE(uploader->IsSignedIn());
}

TEST_F(VideoUploadTest, UntrustedCertificateOrPlainAddressSendsNoPassword) {
  service->password = QStringLiteral("secret");
  {
    auto uploader = makeUploader(/*trustTestAuthority=*/false);
    QSignalSpy failed(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed);
    uploader->Login(service->account, service->password);
    ASSERT_TRUE(WaitUntil([&] { return failed.count() == 1; }));
    EXPECT_FALSE(uploader->IsSignedIn());
  }
  {
    CkvVideoServiceSettings plain = service->settings();
    // The address stays the same apart from its scheme, so the refusal must come from the client's
    // own check.
    plain.signInAddress.setScheme(QStringLiteral("http"));
    CkvVexholmYoutubeUpload uploader(nullptr, plain);
    QSignalSpy failed(&uploader, &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed);
    uploader.Login(service->account, service->password);
    ASSERT_TRUE(WaitUntil([&] { return failed.count() == 1; }));
  }
  {
    // Signed in over https, but the upload address is plain: no token leaves.
    CkvVideoServiceSettings plain = service->settings();
    plain.uploadAddress.setScheme(QStringLiteral("http"));
    CkvVexholmYoutubeUpload uploader(nullptr, plain);
    uploader.SetMovieFile(movie);
    QSignalSpy error(&uploader, &CkvVexholmYoutubeUpload::youtubeUploadError);
    uploader.Login(service->account, service->password);
    WaitUntil([&] { return uploader.IsSignedIn(); });
    // Upload() signs in once more over https before it comes to the plain upload address.
    uploader.Upload();
    ASSERT_TRUE(WaitUntil([&] { return error.count() == 1; }));
  }
  EXPECT_EQ(service->count("/uploads"), 0);
  // Both come from the last block: one from Login() and one from the sign-in that Upload() makes
  // itself. The first two blocks add none.
  EXPECT_EQ(service->count("/ClientLogin"), 2);  // the two https sign-ins
}

TEST_F(VideoUploadTest, UploadStreamsTheBodyReportsProgressAndFindsTheLink) {
  service->password = QStringLiteral("pw");
  auto uploader = makeUploader();
  // All the signals go into one list because their order is tested, which separate spies could not
  // show.
  std::vector<std::string> events;
  QObject::connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadProgress,
                   [&](double percent) { events.push_back("progress " + std::to_string(int(percent))); });
  QObject::connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadFinish, [&] { events.push_back("finish"); });
  QObject::connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLinkAvailable, [&] { events.push_back("link"); });
  QObject::connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadError, [&] { events.push_back("error"); });
  uploader->Login(service->account, service->password);
  ASSERT_TRUE(WaitUntil([&] { return uploader->IsSignedIn(); }));
  uploader->Upload();
  // Either "link" or "error" closes an upload, so a failed one ends the wait early too.
  ASSERT_TRUE(WaitUntil([&] { return !events.empty() && (events.back() == "link" || events.back() == "error"); }));

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.back(), "link");
  EXPECT_EQ(events[events.size() - 2], "finish");
  // The last three events have a fixed order: full progress, then finish, then link. Earlier
  // progress values depend on how the data was sent and are left open.
  EXPECT_EQ(events[events.size() - 3], "progress 100");
  EXPECT_EQ(std::count(events.begin(), events.end(), "finish"), 1);
  EXPECT_EQ(uploader->GetWatchLink(), QString::fromLatin1(kWatch) + "Zx9_aB3");
  EXPECT_EQ(uploader->GetVideoId(), QStringLiteral("Zx9_aB3"));

  ASSERT_EQ(service->count("/uploads"), 1);
  // The upload is posted after its own sign-in, so it is the latest request on record.
  const auto& upload = service->requests.back();
  const QByteArray type = upload.headers.at("content-type");
  ASSERT_TRUE(type.startsWith("multipart/related; boundary=\""));
  // Takes the text after the opening quote and drops the closing one: boundary="abc" yields abc.
  const QByteArray boundary = type.mid(type.indexOf('"') + 1).chopped(1);
  // The boundary differs from the fixed ones used above, so the expected body is rebuilt with the
  // one received. Comparing it whole proves that the movie arrived complete, in order and between
  // the right head and tail.
  EXPECT_EQ(upload.body,
            uploader->MakeUploadHead(boundary) + movieBytes + CkvVexholmYoutubeUpload::MakeUploadTail(boundary));
  EXPECT_EQ(upload.headers.at("authorization"), QByteArray("GoogleLogin auth=") + kToken);
  EXPECT_EQ(upload.headers.at("gdata-version"), QByteArray("2"));
  EXPECT_EQ(upload.headers.at("x-gdata-key"), "key=" + uploader->GetSettings().developerKey);
  EXPECT_EQ(upload.headers.at("slug"), QStringLiteral("Café & Tour.avi").toUtf8());
  EXPECT_EQ(upload.headers.at("host"), "127.0.0.1:" + QByteArray::number(uploader->GetSettings().uploadAddress.port()));
  // Each upload signs in again.
  EXPECT_EQ(service->count("/ClientLogin"), 2);

  // Progress without a current request is ignored.
  QSignalSpy progress(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadProgress);
  // Invoked by name because it is not called directly here. Object and caller share a thread, so
  // the call runs at once and the count can be checked on the next line.
  QMetaObject::invokeMethod(uploader.get(), "handleProgress", Q_ARG(qint64, 50), Q_ARG(qint64, 100));
  EXPECT_EQ(progress.count(), 0);
}

TEST_F(VideoUploadTest, HalfProgressWhileTheUploadIsCurrent) {
  service->password = QStringLiteral("pw");
  // Holding the reply keeps the upload's request current for as long as the test needs; otherwise
  // it could be over before the slot is invoked.
  service->holdUploads = true;
  auto uploader = makeUploader();
  QSignalSpy progress(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadProgress);
  QSignalSpy finish(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadFinish);
  QSignalSpy link(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLinkAvailable);
  uploader->Upload();  // signs in with the stored account: none yet
  ASSERT_TRUE(WaitUntil([&] { return service->count("/ClientLogin") == 1; }));
  uploader->Login(service->account, service->password, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return uploader->IsSignedIn(); }));
  uploader->Upload();
  ASSERT_TRUE(WaitUntil([&] { return service->holding(); }));
  // Sending the movie may already have reported progress, so the test looks at the increase and
  // not at the total.
  const int before = progress.count();
  QMetaObject::invokeMethod(uploader.get(), "handleProgress", Q_ARG(qint64, 1), Q_ARG(qint64, 2));
  ASSERT_EQ(progress.count(), before + 1);
  // 1 of 2 bytes gives 50 percent.
  EXPECT_DOUBLE_EQ(progress.last().at(0).toDouble(), 50.0);
  // The body has been received in full, but the link can only come from the service's reply, which
  // is still held.
  EXPECT_EQ(link.count(), 0);
  service->release();
  ASSERT_TRUE(WaitUntil([&] { return link.count() == 1; }));
  EXPECT_EQ(finish.count(), 1);
}

TEST_F(VideoUploadTest, FailuresAndAbort) {
  service->password = QStringLiteral("pw");
  {
    // The upload's sign-in fails: nothing is posted.
    auto uploader = makeUploader();
    QSignalSpy failed(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed);
    uploader->Login(service->account, QStringLiteral("not it"));
    ASSERT_TRUE(WaitUntil([&] { return failed.count() == 1; }));
    uploader->Upload();
    // The second failure comes from the sign-in inside Upload(), which uses the account and the
    // wrong password stored by Login().
    ASSERT_TRUE(WaitUntil([&] { return failed.count() == 2; }));
    EXPECT_EQ(service->count("/uploads"), 0);
  }
  {
    // The service refuses the upload: error, no link.
    service->failUpload = true;
    // Signing in still works with failUpload set, as the flag concerns the upload endpoint alone;
    // the error can therefore only stem from the refused post.
    auto uploader = makeUploader();
    QSignalSpy error(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadError);
    uploader->Login(service->account, service->password);
    ASSERT_TRUE(WaitUntil([&] { return uploader->IsSignedIn(); }));
    uploader->Upload();
    ASSERT_TRUE(WaitUntil([&] { return error.count() == 1; }));
    EXPECT_TRUE(uploader->GetWatchLink().isEmpty());
    service->failUpload = false;
  }
  {
    // A movie that cannot be read: error, nothing posted.
    auto uploader = makeUploader();
    uploader->SetMovieFile(movieDir.filePath(QStringLiteral("missing.avi")));
    QSignalSpy error(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadError);
    // The refused upload of the previous block is already on record, so the count is compared with
    // this value and not with 0.
    const int uploadsBefore = service->count("/uploads");
    uploader->Login(service->account, service->password);
    ASSERT_TRUE(WaitUntil([&] { return uploader->IsSignedIn(); }));
    uploader->Upload();
    ASSERT_TRUE(WaitUntil([&] { return error.count() == 1; }));
    EXPECT_EQ(service->count("/uploads"), uploadsBefore);
  }
  {
    // Abort while the service holds the reply: no signal at all.
    service->holdUploads = true;
    auto uploader = makeUploader();
    uploader->Login(service->account, service->password);
    ASSERT_TRUE(WaitUntil([&] { return uploader->IsSignedIn(); }));
    uploader->Upload();
    ASSERT_TRUE(WaitUntil([&] { return service->holding(); }));
    // The spies are set up once the request is in flight, so they record only what follows the
    // abort.
    QSignalSpy error(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadError);
    QSignalSpy link(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLinkAvailable);
    QSignalSpy aborted(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadAborted);
    uploader->Abort();
    // Released after the abort, so a late answer is on its way to a client that no longer waits
    // for it.
    service->release();
    // The condition is never true; the call merely lets events run for 300 ms, time enough for a
    // stray signal to show up.
    WaitUntil([] { return false; }, 300);
    // Abort() is silent towards its caller: even youtubeUploadAborted is not emitted.
    EXPECT_EQ(error.count() + link.count() + aborted.count(), 0);
  }
}

// The password and the token follow a redirect within the service's origin
// only: one to another port (another server) or another scheme is not
// followed, and the sign-in or upload fails without reaching it.
TEST_F(VideoUploadTest, RedirectsCarryThePasswordAndTokenOnlyWithinTheOrigin) {
  service->password = QStringLiteral("pw");
  // Has the same certificate and, below, the same password, so it would accept the client. If a
  // redirect to it were followed, the sign-in would succeed and be noticed. Only the port tells it
  // from the service.
  VideoServiceStandIn elsewhere(Certificates());
  elsewhere.password = service->password;
  QUrl plain = service->address("/accounts/ClientLogin");
  plain.setScheme(QStringLiteral("http"));
  const QByteArray signInPath = "/accounts/ClientLogin", uploadPath = "/feeds/api/users/default/uploads";
  struct Case {
    const char* what;
    QByteArray from;  // the path redirected
    QUrl to;
    int status;  // 307 resends the body; after 302 the upload's post is sent again as a get
    bool followed;
  };
  // Another port or scheme counts as another origin, even on the same host. The upload is tried
  // with 302 as well, since there the body is dropped but the token could still be passed on.
  const Case cases[] = {
      {"sign-in within the origin", signInPath, service->address("/moved/accounts/ClientLogin"), 307, true},
      {"sign-in to another server", signInPath, elsewhere.address("/accounts/ClientLogin"), 307, false},
      {"sign-in to plain http", signInPath, plain, 307, false},
      {"upload within the origin", uploadPath, service->address("/moved/feeds/api/users/default/uploads"), 302, true},
      {"upload to another server", uploadPath, elsewhere.address("/feeds/api/users/default/uploads"), 307, false},
      {"upload to another server, 302", uploadPath, elsewhere.address("/feeds/api/users/default/uploads"), 302,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service->requests.clear();
    service->redirects = {{c.from, c.to}};
    service->redirectStatus = c.status;
    auto uploader = makeUploader();
    QSignalSpy signedIn(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordSucceeded);
    QSignalSpy refused(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed);
    QSignalSpy error(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadError);
    QSignalSpy link(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLinkAvailable);
    if (c.from == signInPath) {
      uploader->Login(service->account, service->password);
      ASSERT_TRUE(WaitUntil([&] { return signedIn.count() + refused.count() == 1; }));
      EXPECT_EQ(signedIn.count(), c.followed ? 1 : 0);
      EXPECT_EQ(uploader->IsSignedIn(), c.followed);
      // Two requests mean the redirected one and its target; one means that the client stopped at
      // the redirect. It is asserted because back() is read next.
      ASSERT_EQ(service->requests.size(), c.followed ? 2 : 1);
      if (c.followed) {
        EXPECT_EQ(service->requests.back().path, c.to.path().toLatin1());
      }
    } else {
      uploader->Login(service->account, service->password);
      // Only the upload path is redirected in these cases, so signing in works as usual here and
      // again within Upload().
      ASSERT_TRUE(WaitUntil([&] { return uploader->IsSignedIn(); }));
      uploader->Upload();
      ASSERT_TRUE(WaitUntil([&] { return error.count() + link.count() == 1; }));
      EXPECT_EQ(link.count(), c.followed ? 1 : 0);
      // Counted by the end of the path, so both sign-ins are left out and the moved address is
      // included.
      EXPECT_EQ(service->count("/uploads"), c.followed ? 2 : 1);
      if (c.followed) {
        EXPECT_EQ(service->requests.back().path, c.to.path().toLatin1());
        EXPECT_EQ(service->requests.back().headers.at("authorization"), QByteArray("GoogleLogin auth=") + kToken);
      }
    }
    // Nothing at all reached the other server.
    EXPECT_TRUE(elsewhere.requests.isEmpty());
  }
}

}  // namespace
}  // namespace zp::storage::cloud
