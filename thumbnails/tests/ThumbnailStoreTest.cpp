// The thumbnail store: file names from the photo's name, time and size, the
// PNG round trip through the cache, and the clean-up operations.
#include "thumbnails/CdnThumbnailStore.h"

#include "database/elements/CdnShot.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zp;

namespace {

bool MakeStorePhoto(const QString& path, int width, int height) {
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " gradient:red-blue '" + path.toStdString() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

bool SetModified(const QString& path, const QDateTime& when) {
  QFile file(path);
  return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// A JPEG of one colour, padded with zeros after its end to the given size
// (photos of other pictures with the same size).
bool MakeColourPhoto(const QString& path, QSize size, const QColor& colour, qint64 bytes) {
  const std::string command = "convert -size " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                              " xc:'" + colour.name().toStdString() + "' '" + path.toStdString() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  QFile file(path);
  if (!file.open(QIODevice::Append) || file.size() > bytes) return false;
  const qint64 padding = bytes - file.size();
  return file.write(QByteArray(padding, '\0')) == padding;
}

std::unique_ptr<CdnShot> ShotOf(const QString& path, std::int32_t id) {
  auto shot = std::make_unique<CdnShot>();
  shot->SetImageFile(CdnString(path), ShotPlane);
  shot->SetFrameRange(0, 0, 1);
  shot->SetId(id);
  return shot;
}

}  // namespace

class ThumbnailStore : public ::testing::Test {
protected:
  QString Photo(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
  CdnImage* Decode(const QString& path) {
    CpdnLoaderList loaders;
    return loaders.Load(CdnString(path));
  }
  QTemporaryDir dir;
};

TEST_F(ThumbnailStore, KeyIsNameTimeAndSize) {
  const QString photo = Photo(QStringLiteral("IMG_0042.JPG"));
  ASSERT_TRUE(MakeStorePhoto(photo, 40, 30));
  const QDateTime when(QDate(2012, 5, 3), QTime(14, 5, 9));
  ASSERT_TRUE(SetModified(photo, when));
  const qint64 size = QFileInfo(photo).size();
  CdnThumbnailStore store(CdnString(dir.path() + QStringLiteral("/thumbs")));
  auto shot = ShotOf(photo, 0x01000001);
  const QString key = QStringLiteral("IMG_0042_03_05_2012_14_05_09_") + QString::number(size);
  EXPECT_EQ(store.GetKey(*shot).ToQString(), key);
  EXPECT_EQ(store.GetPath(*shot).ToQString(), dir.path() + QStringLiteral("/thumbs/") + key + QStringLiteral(".png"));
  EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/thumbs")).isDir());
  // Backslash separators and a name without extension.
  EXPECT_EQ(CdnThumbnailStore::KeyOfPhoto(CdnString(QString(photo).replace('/', '\\'))).ToQString().left(9),
            QStringLiteral("IMG_0042_"));
  EXPECT_TRUE(CdnThumbnailStore::KeyOfPhoto(CdnString()).IsEmpty());
  CdnShot bare;
  EXPECT_TRUE(store.GetKey(bare).IsEmpty());
}

// Two photo sets in different folders, with the same names, sizes and
// times but other pictures: each photo gets its own thumbnail, whichever set
// is shown first, and a set shown again reuses its thumbnails.
TEST_F(ThumbnailStore, APhotoOfTheSameNameSizeAndTimeElsewhereGetsItsOwn) {
  const QDateTime when(QDate(2027, 1, 2), QTime(3, 0, 0));
  const QStringList names{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")};
  const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
  std::vector<std::unique_ptr<CdnShot>> shots;  // set a's photos, then set b's
  for (const QString& set : {QStringLiteral("a"), QStringLiteral("b")}) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(set));
    for (const QString& name : names) {
      const QString photo = Photo(set + QLatin1Char('/') + name);
      ASSERT_TRUE(MakeColourPhoto(photo, QSize(40, 30), colours[int(shots.size())], 4000));
      ASSERT_TRUE(SetModified(photo, when));
      shots.push_back(ShotOf(photo, 0x01000001 + int(shots.size()) % 2));  // ids as in two projects
    }
  }
  ASSERT_EQ(QFileInfo(Photo(QStringLiteral("a/IMG_0001.jpg"))).size(),
            QFileInfo(Photo(QStringLiteral("b/IMG_0001.jpg"))).size());
  // JPEG keeps a plain colour within a few levels.
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
           std::abs(a.blue() - b.blue()) < 16;
  };
  const QString folder = dir.path() + QStringLiteral("/thumbnails");
  std::vector<QString> paths;
  {
    CdnThumbnailStore store{CdnString(folder)};
    EXPECT_EQ(store.GetKey(*shots[0]), store.GetKey(*shots[2]));
    for (std::size_t i = 0; i < shots.size(); ++i) {
      SCOPED_TRACE(i);
      // Set b's photos find none of set a's thumbnails.
      EXPECT_EQ(store.LoadQImage(*shots[i]), nullptr);
      EXPECT_EQ(store.GetImage(*shots[i]), nullptr);
      ASSERT_TRUE(store.Store(Decode(shots[i]->GetImageFile().ToQString()), *shots[i]));
      paths.push_back(store.GetPath(*shots[i]).ToQString());
    }
    // The first set keeps the name from the photo's name, time and size.
    EXPECT_EQ(paths[0], folder + QLatin1Char('/') + store.GetKey(*shots[0]).ToQString() + QStringLiteral(".png"));
    EXPECT_EQ(std::set<QString>(paths.begin(), paths.end()).size(), shots.size());
  }
  QStringList files = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
  EXPECT_EQ(files.size(), qsizetype(shots.size())) << files.join(' ').toStdString();

  // Shown again, each set reads its own thumbnails, and none is written anew.
  std::map<QString, QDateTime> written;
  for (const QString& path : paths)
    written[path] = QFileInfo(path).lastModified();
  CdnThumbnailStore store{CdnString(folder)};
  for (std::size_t i : {2, 3, 0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(store.GetPath(*shots[i]).ToQString(), paths[i]);
    const auto loaded = store.LoadQImage(*shots[i]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(near(loaded->pixelColor(20, 15), colours[int(i)])) << loaded->pixelColor(20, 15).name().toStdString();
    // The strip's cache, by shot id: the other project's shot of the same id
    // is not given this one's image.
    CdnImage* image = store.GetImage(*shots[i]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, store.GetImage(*shots[i]));
    const std::unique_ptr<CdnImage> own(Decode(paths[i])), twin(Decode(paths[(i + 2) % 4]));
    ASSERT_TRUE(own && twin);
    const auto firstRow = [](const CdnImage& picture) {
      return QByteArray(reinterpret_cast<const char*>(picture.GetRow(0)), picture.GetRowBytes());
    };
    EXPECT_EQ(firstRow(*image), firstRow(*own));
    EXPECT_NE(firstRow(*image), firstRow(*twin));
  }
  for (const QString& path : paths)
    EXPECT_EQ(QFileInfo(path).lastModified(), written[path]);
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files), files);
}

// Thumbnails a run left behind (the record of their photo is in the file):
// one made from another photo of the same name, time and size is not used,
// nor one that names no photo (a file of an earlier version or the user's).
TEST_F(ThumbnailStore, AStoredThumbnailServesOnlyThePhotoItWasMadeFrom) {
  const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
  QStringList photos;
  for (const char* set : {"a", "b", "c"}) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QLatin1String(set)));
    photos << Photo(QLatin1String(set) + QStringLiteral("/p.jpg"));
    ASSERT_TRUE(MakeColourPhoto(photos.back(), QSize(20, 10), photos.size() == 1 ? Qt::red : Qt::blue, 3000));
    ASSERT_TRUE(SetModified(photos.back(), when));
  }
  const auto first = ShotOf(photos[0], 1), second = ShotOf(photos[1], 2), third = ShotOf(photos[2], 3);
  QString made;
  {
    CdnThumbnailStore store{CdnString(dir.path() + QStringLiteral("/run1"))};
    ASSERT_TRUE(store.Store(Decode(photos[0]), *first));
    made = store.GetPath(*first).ToQString();
  }
  // A later run's folder holding that thumbnail at the name the photos share.
  const QString folder = dir.path() + QStringLiteral("/run2");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString shared = folder + QLatin1Char('/') + QFileInfo(made).fileName();
  ASSERT_TRUE(QFile::copy(made, shared));
  CdnThumbnailStore store{CdnString(folder)};
  EXPECT_EQ(store.GetPath(*first).ToQString(), shared);
  const auto own = store.LoadQImage(*first);
  ASSERT_NE(own, nullptr);
  EXPECT_GT(own->pixelColor(5, 5).red(), 200);
  EXPECT_NE(store.GetPath(*second).ToQString(), shared);
  EXPECT_EQ(store.LoadQImage(*second), nullptr);
  EXPECT_EQ(store.GetImage(*second), nullptr);

  // A picture at the name that names no photo.
  const QString untaggedFolder = dir.path() + QStringLiteral("/run3");
  ASSERT_TRUE(QDir().mkpath(untaggedFolder));
  const QString untagged = untaggedFolder + QLatin1Char('/') + QFileInfo(made).fileName();
  ASSERT_TRUE(QImage(QSize(20, 10), QImage::Format_RGB888).save(untagged, "PNG"));
  CdnThumbnailStore old{CdnString(untaggedFolder)};
  EXPECT_EQ(old.LoadQImage(*third), nullptr);
  EXPECT_EQ(old.GetImage(*third), nullptr);
  ASSERT_TRUE(old.Store(Decode(photos[2]), *third));
  EXPECT_NE(old.GetPath(*third).ToQString(), untagged);
  const auto remade = old.LoadQImage(*third);
  ASSERT_NE(remade, nullptr);
  EXPECT_GT(remade->pixelColor(5, 5).blue(), 200);
}

TEST_F(ThumbnailStore, StoreLoadAndTouch) {
  const QString photo = Photo(QStringLiteral("p.jpg"));
  ASSERT_TRUE(MakeStorePhoto(photo, 64, 48));
  ASSERT_TRUE(SetModified(photo, QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10))));
  CdnThumbnailStore store(CdnString(dir.path() + QStringLiteral("/t")));
  auto shot = ShotOf(photo, 7);
  EXPECT_EQ(store.LoadQImage(*shot), nullptr);
  EXPECT_EQ(store.GetImage(*shot), nullptr);

  CdnImage* image = Decode(photo);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(store.Store(image, *shot));
  auto loaded = store.LoadQImage(*shot);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->size(), QSize(64, 48));
  EXPECT_EQ(store.GetImage(*shot), image);  // from the cache

  // After a release the file is read again.
  EXPECT_TRUE(store.ReleaseAll());
  CdnImage* again = store.GetImage(*shot);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetWidth(), 64);
  EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/t")).entryList({QStringLiteral("*.part")}).isEmpty());

  // A new modification time names another file.
  ASSERT_TRUE(SetModified(photo, QDateTime(QDate(2022, 6, 7), QTime(8, 9, 10))));
  EXPECT_EQ(store.LoadQImage(*shot), nullptr);
}

TEST_F(ThumbnailStore, FailedWriteLeavesNoFileAndKeepsTheCache) {
  const QString photo = Photo(QStringLiteral("q.jpg"));
  ASSERT_TRUE(MakeStorePhoto(photo, 16, 16));
  // The store's folder is a regular file: nothing can be written inside.
  const QString blocked = Photo(QStringLiteral("blocked"));
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  CdnThumbnailStore store{CdnString(blocked)};
  auto shot = ShotOf(photo, 3);
  EXPECT_FALSE(store.Store(nullptr, *shot));
  CdnImage* image = Decode(photo);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(store.Store(image, *shot));
  EXPECT_EQ(store.LoadQImage(*shot), nullptr);
  EXPECT_EQ(store.GetImage(*shot), image);
}

// The store's folder may be one of the user's that already held pictures
// (a working folder chosen in the preferences, its "thumbnails" folder the
// user's own): deleting the files takes the thumbnails the store wrote
// only, not the user's pictures, even one named like a thumbnail.
TEST_F(ThumbnailStore, ReleaseAndDeleteFiles) {
  const QString folder = dir.path() + QStringLiteral("/thumbnails");
  CdnThumbnailStore store{CdnString(folder)};
  EXPECT_TRUE(store.ReleaseAll());  // empty store
  const QStringList users{QStringLiteral("a.png"), QStringLiteral("holiday_01_02_2020_10_11_12_345.png"),
                          QStringLiteral("keep.txt")};
  for (const QString& name : users) {
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QStringList written;
  for (int i = 0; i < 2; ++i) {
    const QString photo = Photo(QStringLiteral("p%1.jpg").arg(i));
    ASSERT_TRUE(MakeStorePhoto(photo, 16 + i, 12));
    auto shot = ShotOf(photo, 10 + i);
    ASSERT_TRUE(store.Store(Decode(photo), *shot));
    written << store.GetPath(*shot).ToQString();
  }
  EXPECT_TRUE(store.DeleteFiles());
  for (const QString& path : written)
    EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  left.sort();
  QStringList expected = users;
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_EQ(CdnThumbnailStore::Get(), &store);
}

// The removal takes only the thumbnails the store wrote in the folder (its
// record names them): a user's file of the same name form, a recorded name
// now a link or a folder, a name leading out of the folder, and anything
// reached through a record that is a link all stay. A write after the
// removal is recorded anew.
TEST_F(ThumbnailStore, RemovalTakesOnlyTheWrittenThumbnails) {
  const QString photo = Photo(QStringLiteral("p.jpg"));
  ASSERT_TRUE(MakeStorePhoto(photo, 32, 24));
  ASSERT_TRUE(SetModified(photo, QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10))));
  const QString folder = dir.path() + QStringLiteral("/thumbnails");
  CdnThumbnailStore store{CdnString(folder)};
  auto shot = ShotOf(photo, 7);
  const std::unique_ptr<CdnImage> image(Decode(photo));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(store.Store(Decode(photo), *shot));
  const QString stored = store.GetPath(*shot).ToQString();
  const QString written = folder + QStringLiteral("/q_01_02_2020_03_04_05_99.png");
  ASSERT_TRUE(CdnThumbnailStore::WriteFile(*image, CdnString(written)));
  ASSERT_TRUE(CdnThumbnailStore::WriteFile(*image, CdnString(written)));  // recorded once

  const auto make = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  };
  const QString record = folder + QLatin1Char('/') + QLatin1String(CdnThumbnailStore::RecordName());
  const QString users = folder + QStringLiteral("/holiday_24_12_2025_18_30_00_52311.png");
  const QString outside = dir.path() + QStringLiteral("/outside_01_01_2020_00_00_00_1.png");
  const QString linked = folder + QStringLiteral("/link_01_01_2020_00_00_00_1.png");
  const QString madeFolder = folder + QStringLiteral("/dir_01_01_2020_00_00_00_1.png");
  ASSERT_TRUE(make(users, "the user's"));
  ASSERT_TRUE(make(outside, "the user's"));
  ASSERT_TRUE(QFile::link(outside, linked));
  ASSERT_TRUE(QDir().mkpath(madeFolder));
  {
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.count(QFileInfo(stored).fileName().toUtf8() + '\n'), 1) << text.toStdString();
    EXPECT_EQ(text.count(QByteArray("q_01_02_2020_03_04_05_99.png\n")), 1) << text.toStdString();
    EXPECT_FALSE(text.contains("holiday")) << text.toStdString();
  }
  // Names that are none the store wrote, as a record altered by hand would hold.
  {
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(
        "../outside_01_01_2020_00_00_00_1.png\nlink_01_01_2020_00_00_00_1.png\n"
        "dir_01_01_2020_00_00_00_1.png\n.dn-thumbnails\n");
  }

  EXPECT_TRUE(CdnThumbnailStore::RemoveWrittenFiles(CdnString(folder)));
  EXPECT_FALSE(QFileInfo::exists(stored));
  EXPECT_FALSE(QFileInfo::exists(written));
  EXPECT_FALSE(QFileInfo::exists(record));
  EXPECT_TRUE(QFileInfo(users).isFile());
  EXPECT_TRUE(QFileInfo(outside).isFile());
  EXPECT_TRUE(QFileInfo(linked).isSymLink());
  EXPECT_TRUE(QFileInfo(madeFolder).isDir());

  // Written again after the removal: recorded again, and removed again.
  ASSERT_TRUE(CdnThumbnailStore::WriteFile(*image, CdnString(written)));
  EXPECT_TRUE(QFileInfo(record).isFile());
  EXPECT_TRUE(CdnThumbnailStore::RemoveWrittenFiles(CdnString(folder)));
  EXPECT_FALSE(QFileInfo::exists(written));
  EXPECT_TRUE(QFileInfo(users).isFile());

  // A record that is a link is neither written through nor read.
  const QString elsewhere = dir.path() + QStringLiteral("/list.txt");
  ASSERT_TRUE(make(elsewhere, "holiday_24_12_2025_18_30_00_52311.png\n"));
  ASSERT_TRUE(QFile::link(elsewhere, record));
  ASSERT_TRUE(CdnThumbnailStore::WriteFile(*image, CdnString(written)));
  EXPECT_FALSE(CdnThumbnailStore::RemoveWrittenFiles(CdnString(folder)));
  EXPECT_TRUE(QFileInfo(users).isFile());
  EXPECT_TRUE(QFileInfo(written).isFile());
  EXPECT_TRUE(QFileInfo(record).isSymLink());
  QFile list(elsewhere);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.readAll(), QByteArray("holiday_24_12_2025_18_30_00_52311.png\n"));
}

// A file of the user's with exactly a thumbnail's name, or with the name a
// thumbnail used to be written under first ("<name>.part"), stays as it was:
// the store does not write over it, keeps the image cached for the run and
// records no name it did not write. A thumbnail it wrote is written over.
TEST_F(ThumbnailStore, AUsersFileAtAThumbnailsNameStays) {
  const QString first = Photo(QStringLiteral("a.jpg")), second = Photo(QStringLiteral("b.jpg"));
  ASSERT_TRUE(MakeStorePhoto(first, 32, 24));
  ASSERT_TRUE(MakeStorePhoto(second, 24, 32));
  const QString folder = dir.path() + QStringLiteral("/thumbnails");
  CdnThumbnailStore store{CdnString(folder)};
  auto taken = ShotOf(first, 1), free = ShotOf(second, 2);
  const QString takenPath = store.GetPath(*taken).ToQString(), freePath = store.GetPath(*free).ToQString();
  const auto make = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  };
  const auto bytes = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const auto listing = [&folder] {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  };
  const QString record = QLatin1String(CdnThumbnailStore::RecordName());
  const QString part = freePath + QStringLiteral(".part");
  ASSERT_TRUE(make(takenPath, "the user's picture"));
  ASSERT_TRUE(make(part, "the user's notes"));

  CdnImage* image = Decode(first);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(store.Store(image, *taken));
  EXPECT_EQ(bytes(takenPath), QByteArray("the user's picture"));
  EXPECT_EQ(store.GetImage(*taken), image);
  EXPECT_EQ(listing(), (QStringList{QFileInfo(takenPath).fileName(), QFileInfo(part).fileName()}));

  ASSERT_TRUE(store.Store(Decode(second), *free));
  EXPECT_EQ(bytes(part), QByteArray("the user's notes"));
  EXPECT_TRUE(
      bytes(folder + QLatin1Char('/') + record).endsWith('\n' + QFileInfo(freePath).fileName().toUtf8() + '\n'));
  EXPECT_EQ(bytes(folder + QLatin1Char('/') + record).count('\n'), 2);
  QStringList expected{record, QFileInfo(freePath).fileName(), QFileInfo(part).fileName(),
                       QFileInfo(takenPath).fileName()};
  expected.sort();
  EXPECT_EQ(listing(), expected);

  // A thumbnail the program wrote is replaced: one of this process, and one
  // an earlier run wrote, which the record names.
  const std::unique_ptr<CdnImage> other(Decode(first));
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(CdnThumbnailStore::WriteFile(*other, CdnString(freePath)));
  EXPECT_EQ(QImage(freePath).size(), QSize(32, 24));
  EXPECT_EQ(listing(), expected);
  const QString earlier = folder + QStringLiteral("/c_01_02_2020_03_04_05_99.png");
  ASSERT_TRUE(make(earlier, "an earlier run's thumbnail"));
  {
    QFile file(folder + QLatin1Char('/') + record);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("c_01_02_2020_03_04_05_99.png\n");
  }
  ASSERT_TRUE(CdnThumbnailStore::WriteFile(*other, CdnString(earlier)));
  EXPECT_EQ(QImage(earlier).size(), QSize(32, 24));
  expected << QFileInfo(earlier).fileName();
  expected.sort();
  EXPECT_EQ(listing(), expected);

  // The clean-up takes only what was written.
  EXPECT_TRUE(CdnThumbnailStore::RemoveWrittenFiles(CdnString(folder)));
  EXPECT_EQ(bytes(takenPath), QByteArray("the user's picture"));
  EXPECT_EQ(bytes(part), QByteArray("the user's notes"));
  EXPECT_FALSE(QFileInfo::exists(freePath));
  EXPECT_FALSE(QFileInfo::exists(earlier));
}

// A file of the user's at the record's name, which the program did not make
// (it lacks the record's first line), is neither written nor removed: the
// thumbnails written beside it are not recorded, and so not removed either.
TEST_F(ThumbnailStore, AUsersFileAtTheRecordsNameStays) {
  const QString photo = Photo(QStringLiteral("p.jpg"));
  ASSERT_TRUE(MakeStorePhoto(photo, 32, 24));
  const QString folder = dir.path() + QStringLiteral("/thumbnails");
  CdnThumbnailStore store{CdnString(folder)};
  auto shot = ShotOf(photo, 7);
  const QString record = folder + QLatin1Char('/') + QLatin1String(CdnThumbnailStore::RecordName());
  const QByteArray users = QFileInfo(store.GetPath(*shot).ToQString()).fileName().toUtf8() + "\nmy list\n";
  {
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(users) == users.size());
  }
  ASSERT_TRUE(store.Store(Decode(photo), *shot));
  const auto bytes = [&record] {
    QFile file(record);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  EXPECT_EQ(bytes(), users);
  EXPECT_FALSE(CdnThumbnailStore::RemoveWrittenFiles(CdnString(folder)));
  EXPECT_EQ(bytes(), users);
  EXPECT_TRUE(QFileInfo(store.GetPath(*shot).ToQString()).isFile());
  EXPECT_FALSE(store.DeleteFiles());
  EXPECT_EQ(bytes(), users);
}

// The program's end: EndWriting waits for a write in progress on another
// thread (the strip's decoders write from theirs) and no write comes after
// it. Run in a child process, since the end is for the rest of a process.
TEST_F(ThumbnailStore, NoThumbnailIsWrittenOnceWritingHasEnded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString photo = Photo(QStringLiteral("IMG_0007.JPG"));
  ASSERT_TRUE(MakeStorePhoto(photo, 400, 300));
  const QString folder = dir.path() + QStringLiteral("/thumbnails");
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto entries = [&] {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  };
  const auto endWhileWriting = [&] {
    const std::unique_ptr<CdnImage> image(Decode(photo));
    if (!image) std::exit(2);
    std::atomic<int> written{0}, refused{0};
    std::thread writer([&] {
      for (int n = 0; refused < 20 && n < 2000; ++n) {
        const QString path = folder + QStringLiteral("/w%1_01_02_2020_03_04_05_99.png").arg(n);
        (CdnThumbnailStore::WriteFile(*image, CdnString(path)) ? written : refused)++;
      }
    });
    while (written < 3)
      std::this_thread::yield();
    CdnThumbnailStore::EndWriting();
    const QStringList atTheEnd = entries();
    writer.join();
    // Whole thumbnails and their record only, none partial, and none added since.
    const bool whole = atTheEnd.filter(QStringLiteral(".part")).isEmpty();
    std::exit(whole && entries() == atTheEnd && atTheEnd.size() >= written + 1 ? 0 : 1);
  };
  EXPECT_EXIT(endWhileWriting(), ::testing::ExitedWithCode(0), "");
}
