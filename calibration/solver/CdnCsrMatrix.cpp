#include "calibration/solver/CdnCsrMatrix.h"

#include "calibration/solver/ChunkedSum.h"
#include "calibration/solver/ParallelLoop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zp {
inline namespace calibration {

CdnCsrMatrix::CdnCsrMatrix(double* values, std::int32_t* columns, std::int32_t* rowPointers, int nonzeros, int rows,
                           int columnCount, bool copy)
    : m_count(new std::int32_t(1)), m_rows(rows), m_columnCount(columnCount), m_nonzeros(nonzeros) {
  if (copy) {
    m_values = new double[nonzeros > 0 ? nonzeros : 1];
    m_columns = new std::int32_t[nonzeros > 0 ? nonzeros : 1];
    m_rowPointers = new std::int32_t[rows + 1];
    std::copy(values, values + nonzeros, m_values);
    std::copy(columns, columns + nonzeros, m_columns);
    std::copy(rowPointers, rowPointers + rows + 1, m_rowPointers);
  } else {
    m_values = values;
    m_columns = columns;
    m_rowPointers = rowPointers;
  }
}

CdnCsrMatrix::CdnCsrMatrix(const CdnCsrMatrix& other)
    : m_count(other.m_count),
      m_values(other.m_values),
      m_columns(other.m_columns),
      m_rowPointers(other.m_rowPointers),
      m_split(other.m_split),
      m_headShift(other.m_headShift),
      m_tailShift(other.m_tailShift),
      m_splitColumn(other.m_splitColumn),
      m_storedColumns(other.m_storedColumns),
      m_rows(other.m_rows),
      m_columnCount(other.m_columnCount),
      m_nonzeros(other.m_nonzeros) {
  if (m_count) ++*m_count;
}

CdnCsrMatrix& CdnCsrMatrix::operator=(const CdnCsrMatrix& other) {
  if (this == &other) return *this;
  if (other.m_count) ++*other.m_count;
  release();
  m_count = other.m_count;
  m_values = other.m_values;
  m_columns = other.m_columns;
  m_rowPointers = other.m_rowPointers;
  m_split = other.m_split;
  m_headShift = other.m_headShift;
  m_tailShift = other.m_tailShift;
  m_splitColumn = other.m_splitColumn;
  m_storedColumns = other.m_storedColumns;
  m_rows = other.m_rows;
  m_columnCount = other.m_columnCount;
  m_nonzeros = other.m_nonzeros;
  return *this;
}

CdnCsrMatrix::~CdnCsrMatrix() { release(); }

void CdnCsrMatrix::release() {
  if (m_count && *m_count > 0 && --*m_count == 0) {
    delete[] m_values;
    delete[] m_columns;
    delete[] m_rowPointers;
    delete[] m_split;
    delete[] m_headShift;
    delete[] m_tailShift;
    delete m_count;
  }
  m_count = nullptr;
  m_values = nullptr;
  m_columns = nullptr;
  m_rowPointers = nullptr;
  m_split = m_headShift = m_tailShift = nullptr;
  m_splitColumn = m_storedColumns = 0;
  m_rows = m_columnCount = m_nonzeros = 0;
}

void CdnCsrMatrix::Allocate(int rows, int nonzeros) {
  const int columnCount = m_columnCount;
  release();
  m_count = new std::int32_t(1);
  m_values = new double[nonzeros > 0 ? nonzeros : 1];
  m_columns = new std::int32_t[nonzeros > 0 ? nonzeros : 1];
  m_rowPointers = new std::int32_t[rows + 1];
  m_rows = rows;
  m_columnCount = columnCount;
  m_nonzeros = nonzeros;
}

void CdnCsrMatrix::ToOneBased() {
  for (int i = 0; i < m_nonzeros; ++i)
    ++m_columns[i];
  for (int r = 0; r <= m_rows; ++r)
    ++m_rowPointers[r];
}

namespace {

// Hash of a column list (FNV-1a over its entries).
std::uint64_t columnListHash(const std::int32_t* columns, int count) {
  std::uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < count; ++i) {
    h ^= static_cast<std::uint32_t>(columns[i]);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

bool CdnCsrMatrix::SegmentColumns(int splitColumn) {
  if (m_split || m_rows <= 0 || !m_count || *m_count != 1) return false;
  const int base = m_rowPointers[0];
  std::unique_ptr<std::int32_t[]> split(new std::int32_t[m_rows]), head(new std::int32_t[m_rows]),
      tail(new std::int32_t[m_rows]);
  // Every distinct segment once: by hash, each with its start and length.
  std::vector<std::int32_t> lists;
  std::unordered_map<std::uint64_t, std::vector<std::pair<std::int32_t, std::int32_t>>> known;
  // The start in `lists` of the segment [c, c + n); the previous row's
  // segment (`last`, `lastLength`) is tried first: an observation's rows
  // follow one another.
  auto place = [&](const std::int32_t* c, int n, std::int32_t last, int lastLength) -> std::int32_t {
    if (n == 0) return 0;
    if (lastLength == n && std::equal(c, c + n, lists.data() + last)) return last;
    auto& starts = known[columnListHash(c, n)];
    for (const auto& [start, length] : starts)
      if (length == n && std::equal(c, c + n, lists.data() + start)) return start;
    const auto start = static_cast<std::int32_t>(lists.size());
    lists.insert(lists.end(), c, c + n);
    starts.emplace_back(start, n);
    return start;
  };
  std::int32_t lastHead = 0, lastTail = 0;
  int lastHeadLength = 0, lastTailLength = 0;
  for (int r = 0; r < m_rows; ++r) {
    const int begin = m_rowPointers[r] - base, end = m_rowPointers[r + 1] - base;
    const int at = static_cast<int>(std::lower_bound(m_columns + begin, m_columns + end, splitColumn) - m_columns);
    split[r] = at;
    const std::int32_t h = place(m_columns + begin, at - begin, lastHead, lastHeadLength);
    const std::int32_t t = place(m_columns + at, end - at, lastTail, lastTailLength);
    // An empty segment reads nothing: its shift is left 0.
    head[r] = at > begin ? h - begin : 0;
    tail[r] = end > at ? t - at : 0;
    if (at > begin) lastHead = h, lastHeadLength = at - begin;
    if (end > at) lastTail = t, lastTailLength = end - at;
  }
  auto* columns = new std::int32_t[lists.empty() ? 1 : lists.size()];
  std::copy(lists.begin(), lists.end(), columns);
  delete[] m_columns;
  m_columns = columns;
  m_split = split.release();
  m_headShift = head.release();
  m_tailShift = tail.release();
  m_splitColumn = splitColumn;
  m_storedColumns = static_cast<std::int32_t>(lists.size());
  return true;
}

CdnCsrMatrix CdnCsrMatrix::Transpose() const {
  CdnCsrMatrix t;
  t.Allocate(m_columnCount, m_nonzeros);
  t.m_columnCount = m_rows;
  std::fill(t.m_rowPointers, t.m_rowPointers + m_columnCount + 1, 0);
  for (int i = 0; i < m_nonzeros; ++i)
    ++t.m_rowPointers[m_columns[i]];  // one-based column c counts into slot c
  t.m_rowPointers[0] = 1;
  for (int c = 0; c < m_columnCount; ++c)
    t.m_rowPointers[c + 1] += t.m_rowPointers[c];
  std::vector<int> next(t.m_rowPointers, t.m_rowPointers + m_columnCount);
  for (int r = 0; r < m_rows; ++r)
    for (int p = m_rowPointers[r] - 1; p < m_rowPointers[r + 1] - 1; ++p) {
      const int dst = next[m_columns[p] - 1]++ - 1;
      t.m_columns[dst] = r + 1;
      t.m_values[dst] = m_values[p];
    }
  return t;
}

CdnCsrMatrix CdnCsrMatrix::Multiply(const CdnCsrMatrix& a, const CdnCsrMatrix& b) {
  CdnCsrMatrix p;
  std::int32_t* rowPointers = new std::int32_t[a.m_rows + 1];
  CsrMultiplyPattern(a.View(), b.View(), rowPointers);
  const int nonzeros = rowPointers[a.m_rows] - 1;
  p.Allocate(a.m_rows, nonzeros);
  std::copy(rowPointers, rowPointers + a.m_rows + 1, p.m_rowPointers);
  delete[] rowPointers;
  p.m_columnCount = b.m_columnCount;
  CsrMultiplyValues(a.View(), b.View(), p.m_rowPointers, p.m_columns, p.m_values);
  return p;
}

void CdnCsrMatrix::Subtract(CdnCsrMatrix& a, const CdnCsrMatrix& b) {
  std::int32_t* rowPointers = new std::int32_t[a.m_rows + 1];
  CsrAddPattern(a.View(), b.View(), rowPointers);
  const int nonzeros = rowPointers[a.m_rows] - 1;
  double* values = new double[nonzeros > 0 ? nonzeros : 1];
  std::int32_t* columns = new std::int32_t[nonzeros > 0 ? nonzeros : 1];
  CsrAddValues(a.View(), -1.0, b.View(), rowPointers, columns, values);
  delete[] a.m_values;
  delete[] a.m_columns;
  delete[] a.m_rowPointers;
  a.m_values = values;
  a.m_columns = columns;
  a.m_rowPointers = rowPointers;
  a.m_nonzeros = nonzeros;
}

CdnDVector CdnCsrMatrix::MultiplyVector(const CdnCsrMatrix& a, const CdnDVector& x) {
  CdnDVector y(a.m_rows, 0.0);
  if (a.m_rows > 0) CsrMultiplyVector(a.View(), x.Data(), y.Data());
  return y;
}

namespace {

// Where a chunk's column sums are kept: column c of run k (of a row's
// runs, below) at data[c + delta[k]].
struct ChunkColumns {
  double* data;
  int delta[2];
};

// Column sums over the rows of a long matrix, y_c = sum_r term(r, c), in
// chunks of rows set by the row count alone: each chunk sums into its own
// vector in row order and the chunks are added in chunk order, so the sums
// are the same for any thread count (one chunk: the plain row-order sum).
// 600,000 rows make 12 chunks: whole rounds on 2, 3, 4 or 6 threads. The
// chunks go in rounds of one per thread, each round added to the result
// before the next starts: a round's vectors are kept, not every chunk's.
// For a segmented matrix a chunk's vector holds only the columns its rows'
// head and tail segments reach (two ranges; the others' sums are 0.0 and
// are added as such), so a round's vectors stay short.
// `rowKernel(r, sums)` adds row r's terms into `sums`.
class CsrRowChunkSums {
public:
  static constexpr int kChunkRows = 50000;
  static constexpr int kMaxChunks = 16;
  // Columns per piece of the adding of a round's sums.
  static constexpr int kReduceColumns = 4096;

  explicit CsrRowChunkSums(const CdnCsrMatrix& a)
      : m_rows(a.Rows()),
        m_columns(a.Cols()),
        m_chunks(std::clamp((m_rows + kChunkRows - 1) / kChunkRows, 1, kMaxChunks)),
        m_chunkRows((m_rows + m_chunks - 1) / std::max(1, m_chunks)) {
    m_windows.assign(m_chunks, Window{{0, 0}, {m_columns, 0}, {0, 0}, m_columns});
    m_windowSize = m_columns;
    if (!a.Segmented() || m_chunks == 1) return;
    const std::int32_t *rp = a.RowPointers(), *columns = a.Columns(), *split = a.Splits();
    const std::int32_t *head = a.HeadShifts(), *tail = a.TailShifts();
    const int base = rp[0];
    m_windowSize = 0;
    for (int chunk = 0; chunk < m_chunks; ++chunk) {
      int lo[2] = {m_columns, m_columns}, hi[2] = {0, 0};
      for (int r = chunk * m_chunkRows; r < std::min(m_rows, (chunk + 1) * m_chunkRows); ++r) {
        const int begin = rp[r] - base, end = rp[r + 1] - base;
        // Rows are sorted: a segment's first and last entries bound it.
        if (split[r] > begin) {
          lo[0] = std::min(lo[0], columns[begin + head[r]] - base);
          hi[0] = std::max(hi[0], columns[split[r] - 1 + head[r]] - base + 1);
        }
        if (end > split[r]) {
          lo[1] = std::min(lo[1], columns[split[r] + tail[r]] - base);
          hi[1] = std::max(hi[1], columns[end - 1 + tail[r]] - base + 1);
        }
      }
      for (int k = 0; k < 2; ++k)
        if (lo[k] >= hi[k]) lo[k] = hi[k] = 0;
      Window& w = m_windows[chunk];
      if (std::max(lo[0], lo[1]) < std::min(hi[0], hi[1])) {
        // Overlapping ranges (not a bundle's J): one range for both.
        w = Window{{std::min(lo[0], lo[1]), 0}, {std::max(hi[0], hi[1]), 0}, {0, 0}, 0};
        w.delta[0] = w.delta[1] = -w.lo[0];
        w.size = w.hi[0] - w.lo[0];
      } else {
        w = Window{{lo[0], lo[1]}, {hi[0], hi[1]}, {-lo[0], hi[0] - lo[0] - lo[1]}, hi[0] - lo[0] + hi[1] - lo[1]};
      }
      m_windowSize = std::max(m_windowSize, w.size);
    }
  }

  template <class RowKernel> void Sum(double* out, RowKernel&& rowKernel) {
    SumWithScalar(out, [&](int r, const ChunkColumns& sums, double&) { rowKernel(r, sums); });
  }

  // The same, `rowKernel(r, sums, scalar)` also adding row r's part of a
  // scalar: answers the scalar, summed chunk by chunk in the same way.
  template <class RowKernel> double SumWithScalar(double* out, RowKernel&& rowKernel) {
    return SumSteps(out, [&](int r, int, const ChunkColumns& sums, double& scalar) {
      rowKernel(r, sums, scalar);
      return r + 1;
    });
  }

  // The same, `step(r, last, sums, scalar)` taking rows r and on (none at or
  // past `last`, the chunk's end) and answering the next row to take.
  template <class StepKernel> double SumSteps(double* out, StepKernel&& step) {
    std::vector<double> scalars(static_cast<size_t>(m_chunks), 0.0);
    auto chunkSum = [&](int chunk, const ChunkColumns& sums, int size) {
      std::fill(sums.data, sums.data + size, 0.0);
      const int last = std::min(m_rows, (chunk + 1) * m_chunkRows);
      double scalar = 0.0;
      for (int r = chunk * m_chunkRows; r < last;)
        r = step(r, last, sums, scalar);
      scalars[static_cast<size_t>(chunk)] = scalar;
    };
    const int round = m_chunks > 1 ? std::clamp(LoopThreads(), 1, m_chunks) : 0;
    if (m_chunks == 1) {
      chunkSum(0, ChunkColumns{out, {0, 0}}, m_columns);
    } else {
      if (m_partial.size() < static_cast<size_t>(round) * m_windowSize)
        m_partial.resize(static_cast<size_t>(round) * m_windowSize);
      std::fill(out, out + m_columns, 0.0);
    }
    for (int first = 0; round > 0 && first < m_chunks; first += round) {
      const int count = std::min(round, m_chunks - first);
      ParallelFor(
          0, count, 1,
          [&](int c) {
            const Window& w = m_windows[first + c];
            chunkSum(first + c,
                     ChunkColumns{m_partial.data() + static_cast<size_t>(c) * m_windowSize, {w.delta[0], w.delta[1]}},
                     w.size);
          },
          count);
      // y_c = ((chunk 0 + chunk 1) + chunk 2) + ..., as from all at once:
      // each chunk's ranges added in chunk order to the result, which
      // starts at zero. A column outside a chunk's ranges gets 0.0 from it,
      // which changes no sum that starts at +0.0 (none becomes -0.0), so
      // it is left alone.
      const int blocks = static_cast<int>((m_columns + kReduceColumns - 1) / kReduceColumns);
      ParallelFor(0, blocks, SpreadChunk(blocks, 1), [&](int block) {
        const int c0 = block * kReduceColumns, c1 = std::min(m_columns, c0 + kReduceColumns);
        for (int k = 0; k < count; ++k) {
          const Window& w = m_windows[first + k];
          const double* data = m_partial.data() + static_cast<size_t>(k) * m_windowSize;
          for (int range = 0; range < 2; ++range)
            for (int c = std::max(c0, w.lo[range]); c < std::min(c1, w.hi[range]); ++c)
              out[c] += data[c + w.delta[range]];
        }
      });
    }
    double scalar = 0.0;
    for (double value : scalars)
      scalar += value;
    return scalar;
  }

private:
  // A chunk's column ranges [lo, hi), stored one after the other.
  struct Window {
    int lo[2], hi[2], delta[2];
    int size;
  };
  int m_rows, m_columns, m_chunks, m_chunkRows;
  std::vector<Window> m_windows;
  int m_windowSize = 0;
  std::vector<double> m_partial;
};

// Row r's entries as at most two runs [lo, hi) whose columns are
// columns[q + shift] (one run for a plain matrix), in position order.
struct RowRuns {
  int lo[2], hi[2], shift[2];
  int count;
};
RowRuns rowRuns(const std::int32_t* rp, const std::int32_t* split, const std::int32_t* head, const std::int32_t* tail,
                int base, int r) {
  const int begin = rp[r] - base, end = rp[r + 1] - base;
  if (!split) return {{begin, 0}, {end, 0}, {0, 0}, 1};
  return {{begin, split[r]}, {split[r], end}, {head[r], tail[r]}, 2};
}

}  // namespace

namespace {

// a^T x with x_r = xOf(r), in row order (long matrices: in row chunks);
// with `squaredNorm`, also a's sum of squares (see the header).
template <class XOf> CdnDVector transposedProduct(const CdnCsrMatrix& a, XOf&& xOf, double* squaredNorm) {
  const int rows = a.Rows(), columnCount = a.Cols();
  CdnDVector y(columnCount, 0.0);
  const int base = rows > 0 ? a.RowPointers()[0] : 0;
  const std::int32_t* columns = a.Columns();
  const double* values = a.Values();
  auto runs = [&](int r) { return rowRuns(a.RowPointers(), a.Splits(), a.HeadShifts(), a.TailShifts(), base, r); };
  if (columnCount <= 0 || rows <= CsrRowChunkSums::kChunkRows) {
    if (columnCount > 0) {
      double* out = y.Data();
      for (int r = 0; r < rows; ++r) {
        const double xr = xOf(r);
        const RowRuns row = runs(r);
        for (int k = 0; k < row.count; ++k)
          for (int p = row.lo[k]; p < row.hi[k]; ++p)
            out[columns[p + row.shift[k]] - base] += values[p] * xr;
      }
    }
    if (squaredNorm) *squaredNorm = CdnCsrMatrix::SquaredNorm(a);
    return y;
  }
  CsrRowChunkSums sums(a);
  if (!squaredNorm) {
    sums.Sum(y.Data(), [&](int r, const ChunkColumns& out) {
      const double xr = xOf(r);
      const RowRuns row = runs(r);
      for (int k = 0; k < row.count; ++k) {
        const int at = out.delta[k] - base;
        for (int p = row.lo[k]; p < row.hi[k]; ++p)
          out.data[columns[p + row.shift[k]] + at] += values[p] * xr;
      }
    });
    return y;
  }
  // Each row's squares summed apart (the rows' sums need not wait on one
  // another), then added in row order.
  *squaredNorm = sums.SumWithScalar(y.Data(), [&](int r, const ChunkColumns& out, double& squares) {
    const double xr = xOf(r);
    double rowSquares = 0.0;
    const RowRuns row = runs(r);
    for (int k = 0; k < row.count; ++k) {
      const int at = out.delta[k] - base;
      for (int p = row.lo[k]; p < row.hi[k]; ++p) {
        const double value = values[p];
        out.data[columns[p + row.shift[k]] + at] += value * xr;
        rowSquares += value * value;
      }
    }
    squares += rowSquares;
  });
  return y;
}

}  // namespace

CdnDVector CdnCsrMatrix::MultiplyTransposedVector(const CdnCsrMatrix& a, const CdnDVector& x, double* squaredNorm) {
  const double* xs = x.Data();
  return transposedProduct(
      a, [xs](int r) { return xs[r]; }, squaredNorm);
}

CdnDVector CdnCsrMatrix::MultiplyTransposedDifference(const CdnCsrMatrix& a, const CdnDVector& y, const CdnDVector& f,
                                                      double* squaredNorm) {
  const double *ys = y.Data(), *fs = f.Data();
  if (y.Size() == 0)
    return transposedProduct(
        a, [fs](int r) { return 0.0 - fs[r]; }, squaredNorm);
  return transposedProduct(
      a, [ys, fs](int r) { return ys[r] - fs[r]; }, squaredNorm);
}

CdnCsrMatrix CdnCsrMatrix::UpperTriangle() const {
  int count = 0;
  for (int r = 0; r < m_rows; ++r)
    for (int p = m_rowPointers[r] - 1; p < m_rowPointers[r + 1] - 1; ++p)
      if (m_columns[p] - 1 >= r) ++count;
  CdnCsrMatrix u;
  u.Allocate(m_rows, count);
  u.m_columnCount = m_rows;
  int i = 0;
  u.m_rowPointers[0] = 1;
  for (int r = 0; r < m_rows; ++r) {
    for (int p = m_rowPointers[r] - 1; p < m_rowPointers[r + 1] - 1; ++p)
      if (m_columns[p] - 1 >= r) {
        u.m_columns[i] = m_columns[p];
        u.m_values[i] = m_values[p];
        ++i;
      }
    u.m_rowPointers[r + 1] = i + 1;
  }
  return u;
}

CdnCsrMatrix CdnCsrMatrix::NormalPattern(const CdnCsrMatrix& jacobian) {
  const int n = jacobian.m_columnCount, m = jacobian.m_rows;
  // Rows of J holding each column (J^T's pattern, without values).
  std::vector<std::int64_t> columnStart(n + 1, 0);
  for (int i = 0; i < jacobian.m_nonzeros; ++i)
    ++columnStart[jacobian.m_columns[i]];
  for (int c = 0; c < n; ++c)
    columnStart[c + 1] += columnStart[c];
  std::vector<std::int32_t> rowsOf(columnStart[n]);
  {
    std::vector<std::int64_t> fill(columnStart.begin(), columnStart.end() - 1);
    for (int r = 0; r < m; ++r)
      for (int p = jacobian.m_rowPointers[r] - 1; p < jacobian.m_rowPointers[r + 1] - 1; ++p)
        rowsOf[fill[jacobian.m_columns[p] - 1]++] = r;
  }
  // Row c of N: every column at or right of c sharing a row of J with c.
  std::vector<std::int32_t> mark(n, -1), row;
  std::vector<std::int32_t> rowPointers(n + 1, 0), columns;
  for (int c = 0; c < n; ++c) {
    row.clear();
    for (std::int64_t e = columnStart[c]; e < columnStart[c + 1]; ++e) {
      const int r = rowsOf[e];
      for (int p = jacobian.m_rowPointers[r] - 1; p < jacobian.m_rowPointers[r + 1] - 1; ++p) {
        const int k = jacobian.m_columns[p] - 1;
        if (k >= c && mark[k] != c) {
          mark[k] = c;
          row.push_back(k);
        }
      }
    }
    std::sort(row.begin(), row.end());
    columns.insert(columns.end(), row.begin(), row.end());
    rowPointers[c + 1] = static_cast<std::int32_t>(columns.size());
  }
  CdnCsrMatrix normal;
  normal.Allocate(n, static_cast<int>(columns.size()));
  normal.m_columnCount = n;
  for (int c = 0; c <= n; ++c)
    normal.m_rowPointers[c] = rowPointers[c] + 1;
  for (size_t i = 0; i < columns.size(); ++i)
    normal.m_columns[i] = columns[i] + 1;
  UpdateNormalValues(normal, jacobian);
  return normal;
}

void CdnCsrMatrix::UpdateNormalValues(CdnCsrMatrix& normal, const CdnCsrMatrix& jacobian) {
  std::fill(normal.m_values, normal.m_values + normal.m_nonzeros, 0.0);
  const int n = normal.m_rows;
  if (n == 0) return;
  // Each thread owns a range of N's rows (balanced by their stored
  // entries) and passes over J's rows in order: every sum of N is taken in
  // the same order whatever the thread count.
  const int parts = std::max(1, std::min(LoopThreads(), n));
  std::vector<int> bounds(parts + 1, n);
  bounds[0] = 0;
  {
    const double total = static_cast<double>(normal.m_nonzeros);
    int part = 1;
    for (int r = 0; r < n && part < parts; ++r)
      if (normal.m_rowPointers[r + 1] - 1 >= total * part / parts) bounds[part++] = r + 1;
    for (; part < parts; ++part)
      bounds[part] = n;
  }
  ParallelFor(0, parts, 1, [&](int part) {
    const int lo = bounds[part] + 1, hi = bounds[part + 1] + 1;  // one-based columns [lo, hi)
    if (lo >= hi) return;
    // Positions in N of the pairs of the last row; the next row reuses them
    // when it has the same columns (the rows of one observation do).
    std::vector<int> positions;
    const std::int32_t* lastColumns = nullptr;
    int lastBegin = 0, lastEnd = 0, lastFirst = 0, lastStop = 0;
    for (int r = 0; r < jacobian.m_rows; ++r) {
      const int begin = jacobian.m_rowPointers[r] - 1, end = jacobian.m_rowPointers[r + 1] - 1;
      int first = begin;
      while (first < end && jacobian.m_columns[first] < lo)
        ++first;
      int stop = first;
      while (stop < end && jacobian.m_columns[stop] < hi)
        ++stop;
      if (first == stop) continue;
      const bool same = lastColumns && end - begin == lastEnd - lastBegin && first - begin == lastFirst - lastBegin &&
                        stop - begin == lastStop - lastBegin &&
                        std::equal(jacobian.m_columns + begin, jacobian.m_columns + end, lastColumns);
      if (!same) {
        positions.clear();
        for (int i = first; i < stop; ++i) {
          const int ci = jacobian.m_columns[i] - 1;
          int pos = normal.m_rowPointers[ci] - 1;
          const int rowEnd = normal.m_rowPointers[ci + 1] - 1;
          for (int k = i; k < end; ++k) {
            const int ck = jacobian.m_columns[k];
            // N's rows are sorted: search forward from the last hit.
            if (pos < rowEnd && normal.m_columns[pos] != ck) {
              if (pos + 1 < rowEnd && normal.m_columns[pos + 1] == ck)
                ++pos;  // the next column of a block
              else
                pos = static_cast<int>(std::lower_bound(normal.m_columns + pos, normal.m_columns + rowEnd, ck) -
                                       normal.m_columns);
            }
            // -1: not in the pattern (cannot happen for a matching J).
            positions.push_back(pos < rowEnd && normal.m_columns[pos] == ck ? pos : -1);
          }
        }
        lastColumns = jacobian.m_columns + begin;
        lastBegin = begin;
        lastEnd = end;
        lastFirst = first;
        lastStop = stop;
      }
      const int* p = positions.data();
      // A next row with the same columns (the other row of an observation)
      // is taken in the same pass: one look-up of each entry of N for both
      // rows, its two terms added in row order as two passes would.
      const bool pair = r + 1 < jacobian.m_rows && jacobian.m_rowPointers[r + 2] - 1 - end == end - begin &&
                        std::equal(jacobian.m_columns + begin, jacobian.m_columns + end, jacobian.m_columns + end);
      if (pair) {
        const double* second = jacobian.m_values + (end - begin);  // second[i]: the next row's entry i
        for (int i = first; i < stop; ++i) {
          const double ji = jacobian.m_values[i], si = second[i];
          for (int k = i; k < end; ++k, ++p)
            if (*p >= 0) {
              double value = normal.m_values[*p];
              value += ji * jacobian.m_values[k];
              value += si * second[k];
              normal.m_values[*p] = value;
            }
        }
        ++r;
        continue;
      }
      for (int i = first; i < stop; ++i) {
        const double ji = jacobian.m_values[i];
        for (int k = i; k < end; ++k, ++p)
          if (*p >= 0) normal.m_values[*p] += ji * jacobian.m_values[k];
      }
    }
  });
}

mthMat CdnCsrMatrix::ToDense() const {
  mthMat d = mthMatAllocZero(m_rows, m_columnCount);
  if (!d.values) return d;
  for (int r = 0; r < m_rows; ++r)
    for (int p = m_rowPointers[r] - 1; p < m_rowPointers[r + 1] - 1; ++p)
      mthMatAt(d, r, m_columns[p] - 1) = m_values[p];
  return d;
}

namespace {

template <class Multiply> double csrPowerIteration(int n, int steps, Multiply&& multiply) {
  CdnDVector v(n, 1.0);
  for (int i = 0; i < steps - 1; ++i) {
    v = multiply(v);
    v / v.Norm();
  }
  v = multiply(v);
  return v.Norm();
}

}  // namespace

double CdnCsrMatrix::SpectralRadius(const CdnCsrMatrix& a, int steps) {
  return csrPowerIteration(a.m_rows, steps, [&](const CdnDVector& v) { return MultiplyVector(a, v); });
}

double CdnCsrMatrix::NormalUpperSpectralRadius(const CdnCsrMatrix& jacobian, int steps) {
  // (U v)_c = sum_i J_ic sum_{c' >= c} J_ic' v_c': a suffix sum along each
  // sorted row of J, summed over the rows in fixed chunks.
  const int base = jacobian.m_rowPointers[0];
  const int n = jacobian.m_columnCount;
  CsrRowChunkSums sums(jacobian);
  const std::int32_t* rp = jacobian.m_rowPointers;
  const std::int32_t* columns = jacobian.m_columns;
  const double* values = jacobian.m_values;
  return csrPowerIteration(n, steps, [&](const CdnDVector& v) {
    CdnDVector out(n, 0.0);
    const double* x = v.Data();
    sums.SumSteps(out.Data(), [&](int i, int last, const ChunkColumns& column, double&) {
      const int begin = rp[i] - base, end = rp[i + 1] - base;
      const RowRuns row = rowRuns(rp, jacobian.m_split, jacobian.m_headShift, jacobian.m_tailShift, base, i);
      // A next row with the same columns (an observation's other residual)
      // is taken along: each column gets this row's term and then that
      // row's, as one row after the other would add them.
      if (i + 1 < last && rp[i + 2] - base - end == end - begin && jacobian.SameRowColumns(i, i + 1)) {
        const int next = end - begin;
        double suffix = 0.0, suffix2 = 0.0;
        for (int k = row.count - 1; k >= 0; --k)
          for (int q = row.hi[k] - 1; q >= row.lo[k]; --q) {
            const int c = columns[q + row.shift[k]] - base;
            double& sum = column.data[c + column.delta[k]];
            suffix += values[q] * x[c];
            suffix2 += values[q + next] * x[c];
            sum = (sum + values[q] * suffix) + values[q + next] * suffix2;
          }
        return i + 2;
      }
      double suffix = 0.0;
      for (int k = row.count - 1; k >= 0; --k)
        for (int q = row.hi[k] - 1; q >= row.lo[k]; --q) {
          const int c = columns[q + row.shift[k]] - base;
          suffix += values[q] * x[c];
          column.data[c + column.delta[k]] += values[q] * suffix;
        }
      return i + 1;
    });
    return out;
  });
}

double CdnCsrMatrix::SquaredNorm(const CdnCsrMatrix& a) {
  const double* values = a.m_values;
  return ChunkedSum(a.m_nonzeros, std::int64_t{1} << 16, [values](std::int64_t q) { return values[q] * values[q]; });
}

}  // namespace calibration
}  // namespace zp
