#pragma once
// A fixture with a new scene database and a save-and-reload round trip.

#include "interchange/formats/3ds/toolkit/ChunkDatabase3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Chunk3dsTestSupport.h"

namespace tds_test {

class SceneDatabaseTest : public Toolkit3dsTest {
protected:
  void SetUp() override {
    Toolkit3dsTest::SetUp();
    NewDatabaseRecord3ds(&db_);
    NewDatabase3ds(db_, kSceneDatabase3ds);
  }
  void TearDown() override {
    FreeDatabaseRecord3ds(&db_);
    FreeDatabaseRecord3ds(&loaded_);
    Toolkit3dsTest::TearDown();
  }
  // Saves db_ and loads the file into loaded_ (its file stays open).
  ChunkDatabase3ds* Reload() {
    ChunkFile3ds* out = OpenChunkFile3ds(Path("saved.3ds").c_str(), "wb");
    SaveDatabase3ds(out, db_);
    CloseChunkFile3ds(out);
    FreeDatabaseRecord3ds(&loaded_);
    ChunkFile3ds* in = OpenChunkFile3ds(Path("saved.3ds").c_str(), "rb");
    NewDatabaseRecord3ds(&loaded_);
    LoadDatabase3ds(in, loaded_);
    EXPECT_FALSE(ErrorPending3ds());
    return loaded_;
  }
  ChunkDatabase3ds* db_ = nullptr;
  ChunkDatabase3ds* loaded_ = nullptr;
};

}  // namespace tds_test
