#pragma once
// Helpers of the cache tests: the tree of an IFF file as the independent
// walker (iff/tests/iff_walk.py) prints it (or its error text), and a small
// cache written through the handle.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "interchange/components/rmCache/KFbxGeometryCacheHandle.h"
#include "interchange/components/rmCache/rmCacheDescription.h"

inline std::string cacheTestWalk(const std::string& path) {
  const std::string cmd =
      std::string(DN_PYTHON3 " '") + DN_SOURCE_DIR + "/interchange/components/iff/tests/iff_walk.py' '" + path + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe))
      out += buf;
    ::pclose(pipe);
  }
  return out;
}

// A cache of one DoubleArray channel "d" holding one value at each time.
inline void cacheTestWriteSeries(const std::string& folder, const char* base, int perFrame,
                                 const std::vector<std::pair<int, double>>& samples) {
  KFbxGeometryCacheHandle w;
  ASSERT_TRUE(w.CreateNew(folder.c_str(), base, perFrame, 250));
  int c = 0;
  ASSERT_TRUE(w.AddNewChannel("d", "", kRmCacheDoubleArray, c));
  for (const auto& [t, v] : samples) {
    ASSERT_TRUE(w.BeginBlock(t));
    ASSERT_TRUE(w.WriteChannel(c, t, &v, 1));
    w.EndBlock();
  }
  ASSERT_TRUE(w.SaveDescriptionFile());
}
