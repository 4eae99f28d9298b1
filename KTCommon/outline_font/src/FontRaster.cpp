// Scan conversion and rasterisation of the outline font engine.
//
// How it works. Every shape is reduced to straight edges in 24.8 device
// coordinates (256 = one pixel, y downwards). An edge is walked row by row and,
// inside a row, column by column; each piece that falls inside one pixel adds
// two numbers to that pixel's cell:
//   cover = its signed height (downwards positive, 1/256 pixel), and
//   area  = height x (x at entry + x at exit), x from the cell's left edge,
// i.e. twice the area between the piece and the cell's left edge. The crossing
// points are placed with floor divisions whose remainders are carried along
// the edge, so rounding never accumulates. Only rows 0-1023 of the shape keep
// cells. Cells that fall on the request's bitmap (its rows, and the columns
// from -1 to its right edge) are kept in a grid, one slot per pixel, so that
// adding to a cell costs one index; the grid is scratch memory of the thread,
// grown once and cleared after each sweep over the part that was used. Cells
// off the bitmap (which no pixel shows) and all cells of a bitmap too large
// for the grid are linked per row in x order in the pool's free space. Either
// way every distinct cell counts against the pool's cell capacity, so a shape
// runs out of cells exactly where it always did.
// Quadratic curves are halved (de Casteljau) a number of times that grows
// with their deviation from a line (each halving quarters it), and each
// piece is drawn as two lines through its midpoint.
// The sweep walks each row's cells left to right keeping the winding w (the
// sum of the covers passed). A run of pixels between two cells is covered
// by w x 256; the cell's own pixel by w x 256 - area / 2 (the part of the pixel
// left of its edges is not inside). The value's magnitude >> 8, limited to 255,
// is the coverage level (nonzero rule); it goes through the request's gamma
// row and a span writer (gray: keep the larger byte; 1-bit: threshold).
// Filled compact parts become polygons the same way; open strokes are first
// turned into closed polygons around each segment (quadrilaterals for lines,
// two offset curves for curves).
#include "KTCommon/FontRaster.h"
#include "KTCommon/FontStrokeDraw.h"
#include "FontRasterLine.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// The cell grid of the converter (see the top of this file): one slot a pixel
// over the bitmap's rows and the columns -1 to the right edge.
struct TGridCell {
    std::int32_t area;
    std::int16_t cover;
    std::int16_t touched; // 1 once the cell is recorded
};

struct TConvScratch {
    std::vector<TGridCell> grid;
    std::vector<std::uint64_t> marks; // per row, one bit a slot: the recorded cells
    bool active = false;
    std::int32_t row0 = 0, row1 = 0;         // converter rows [row0, row1) are in the grid
    std::int32_t cols = 0;                   // columns -1 .. cols - 2
    std::int32_t words = 0;                  // mark words per row
    std::int32_t hintRow = -1, hintCell = 0; // linked cells: the one recorded last
    // The 24.8 box of lines that LineTo hands to the grid's lean paths at once:
    // x in [0, leanX1), y in [leanY0, leanY1). Empty (leanX1 = 0) when the grid
    // is off or too wide for the walk's 32-bit products.
    std::int32_t leanX1 = 0, leanY0 = 0, leanY1 = 0;
    // The row's slots, indexed by column (from -1 on).
    TGridCell* Row(std::int32_t row) {
        return grid.data() + std::size_t(row - row0) * std::size_t(cols) + 1;
    }
    std::uint64_t* Marks(std::int32_t row) {
        return marks.data() + std::size_t(row - row0) * std::size_t(words);
    }
    // Calls f(x) for each recorded cell of the row from left to right and
    // clears the row's cells and marks.
    template <typename F> void TakeRow(std::int32_t row, F f) {
        TGridCell* cells = Row(row);
        std::uint64_t* m = Marks(row);
        for (std::int32_t w = 0; w < words; ++w) {
            for (std::uint64_t bits = m[w]; bits != 0; bits &= bits - 1) {
                const std::int32_t x = w * 64 + __builtin_ctzll(bits) - 1;
                f(x, cells[x]);
                cells[x] = TGridCell{};
            }
            m[w] = 0;
        }
    }
};

namespace {

// ---- gamma rows ------------------------------------------------------------

struct TGammaTable {
    std::uint8_t rows[21][256];
    // Each row by the coverage value's TRUNC t in -256..255 (at t + 256):
    // the row's entry for the level |t| (255 for t = -256), so that the sweep
    // looks the common values up without taking the magnitude and its limit.
    std::uint8_t byTrunc[21][512];
    TGammaTable() {
        for (int i = 0; i < 256; ++i)
            rows[0][i] = std::uint8_t(i);
        for (int k = 1; k <= 20; ++k) {
            for (int i = 0; i < 256; ++i) {
                const double v = 255.0 * std::pow(i / 255.0, k / 10.0);
                rows[k][i] = std::uint8_t(std::min(255.0, std::floor(v + 1e-9)));
            }
        }
        // Row 10, the default, is the identity less one at these places.
        for (int i = 0; i < 256; ++i) {
            bool less = false;
            if (i >= 1 && i <= 32)
                less = true;
            else if (i >= 33 && i <= 63)
                less = (i % 2) == 0;
            else if (i >= 64 && i <= 127)
                less = (i % 4) <= 1;
            else if (i >= 128)
                less = (i % 8) < 4;
            rows[10][i] = std::uint8_t(less ? i - 1 : i);
        }
        for (int k = 0; k <= 20; ++k) {
            for (int t = -256; t < 256; ++t)
                byTrunc[k][t + 256] = rows[k][std::min(t < 0 ? -t : t, 255)];
        }
    }
};

const TGammaTable& Gamma() {
    static const TGammaTable table;
    return table;
}

// The gamma row's index: the default row for one out of range.
int GammaRowIndex(int row) {
    return row < 0 || row > 20 ? 10 : row;
}

// The gamma row by TRUNC of the coverage value (TGammaTable::byTrunc), indexed
// from -256 on.
const std::uint8_t* GammaByTrunc(int row) {
    return Gamma().byTrunc[GammaRowIndex(row)] + 256;
}

// ---- scan converter --------------------------------------------------------

constexpr std::int32_t kRowLimit = kRasterRows * ONE_PIXEL; // first y past the rows kept
constexpr std::int32_t kXMax = 32767 * ONE_PIXEL;
constexpr std::int32_t kXMin = -ONE_PIXEL; // everything left of the bitmap folds to column -1
// Largest grid (slots); larger bitmaps keep every cell linked.
constexpr std::size_t kGridMaxCells = std::size_t(1) << 20;

TConvScratch* ThreadScratch() {
    thread_local TConvScratch scratch;
    return &scratch;
}

// The grid's rows and columns that may hold cells: false when none.
bool GridUsed(const TRasterState* s, std::int32_t* r0, std::int32_t* r1, std::int32_t* c0,
              std::int32_t* c1) {
    const TConvScratch& g = *s->scratch;
    if (!g.active || s->minRow > s->maxRow)
        return false;
    *r0 = std::max(s->minRow, g.row0);
    *r1 = std::min(s->maxRow, g.row1 - 1);
    *c0 = std::max(s->minX, -1);
    *c1 = std::min(s->maxX, g.cols - 2);
    return *r0 <= *r1 && *c0 <= *c1;
}

// Empties the converter; gridClean when a sweep has just taken (and cleared)
// every grid row that may hold cells.
void ConvReset(TRasterState* s, bool gridClean = false) {
    if (s->minRow <= s->maxRow) {
        for (int r = s->minRow; r <= s->maxRow; ++r)
            s->rowHead[r] = -1;
        std::int32_t r0, r1, c0, c1;
        if (!gridClean && GridUsed(s, &r0, &r1, &c0, &c1)) {
            for (std::int32_t r = r0; r <= r1; ++r)
                s->scratch->TakeRow(r, [](std::int32_t, const TGridCell&) {});
        }
    }
    s->cellCount = 0;
    s->scratch->hintRow = -1;
    s->exhausted = false;
    s->cellValid = false;
    s->cover = s->area = 0;
    s->minRow = INT_MAX;
    s->maxRow = INT_MIN;
    s->minX = INT_MAX;
    s->maxX = INT_MIN;
}

// Cells take the pool's free space at the time of rendering.
void ConvAttach(TRasterState* s) {
    s->cells = reinterpret_cast<TCell*>(s->pool->next);
    const std::int32_t count = std::int32_t(s->pool->free / sizeof(TCell)) - 1;
    s->cellMax = std::max(count, 0);
}

// Makes the grid the request's bitmap (its rows, columns -1 to its right
// edge) when it fits; otherwise every cell is linked.
void GridOpen(TRasterState* s) {
    TConvScratch& g = *s->scratch;
    const TRenderRequest* req = s->request;
    const std::int64_t pixels = s->oneBit ? std::int64_t(req->pitch) * 8 : req->width;
    const std::int64_t width = pixels - req->originX; // in cell columns
    g.row0 = std::int32_t(std::clamp<std::int64_t>(-std::int64_t(req->originY), 0, kRasterRows));
    g.row1 = std::int32_t(
        std::clamp<std::int64_t>(std::int64_t(req->rows) - req->originY, g.row0, kRasterRows));
    g.cols = std::int32_t(std::clamp<std::int64_t>(width + 1, 0, kGridMaxCells));
    g.words = (g.cols + 63) / 64;
    const std::size_t rows = std::size_t(g.row1 - g.row0);
    const std::size_t need = rows * std::size_t(g.cols);
    g.active = need > 0 && need <= kGridMaxCells;
    // Within 16,384 columns (and 1,024 rows) every extent stays below 2^22.
    g.leanX1 = g.active && g.cols <= (1 << 14) ? (g.cols - 1) * ONE_PIXEL : 0;
    g.leanY0 = g.row0 * ONE_PIXEL;
    g.leanY1 = g.row1 * ONE_PIXEL;
    if (g.active && g.grid.size() < need)
        g.grid.resize(need);
    if (g.active && g.marks.size() < rows * std::size_t(g.words))
        g.marks.resize(rows * std::size_t(g.words));
}

// Counts a new cell: false when none is left (the cell is not kept).
inline bool CountCell(TRasterState* s) {
    if (s->exhausted || s->cellCount >= s->cellMax) {
        s->exhausted = true;
        return false;
    }
    ++s->cellCount;
    return true;
}

// Widens the box of rows and columns that may hold cells (what the sweep and
// the reset visit) to the cells (x0, row0) and (x1, row1) and all between.
inline void WidenCellBox(TRasterState* s, std::int32_t x0, std::int32_t row0, std::int32_t x1,
                         std::int32_t row1) {
    // Mostly the box holds them already: store only what grows.
    const auto [rowLo, rowHi] = std::minmax(row0, row1);
    const auto [xLo, xHi] = std::minmax(x0, x1);
    if (rowLo < s->minRow)
        s->minRow = rowLo;
    if (rowHi > s->maxRow)
        s->maxRow = rowHi;
    if (xLo < s->minX)
        s->minX = xLo;
    if (xHi > s->maxX)
        s->maxX = xHi;
}

// Counts a new linked cell at (x, row) and widens the box to it: false when
// none is left. (Grid cells are counted alone: the line walk widens the box to
// each line's cells before it records any.)
inline bool NewCell(TRasterState* s, std::int32_t row, std::int32_t x) {
    if (!CountCell(s))
        return false;
    WidenCellBox(s, x, row, x, row);
    return true;
}

// A cell's sums into the row's linked list, in x order.
[[gnu::noinline]] bool RecordLinkedCell(TRasterState* s, std::int32_t row, std::int16_t x,
                                        std::int32_t cover, std::int32_t area) {
    TConvScratch& g = *s->scratch;
    // Edges usually move along a row left to right: start after the cell
    // recorded last when it lies in this row left of x.
    std::int32_t* link = &s->rowHead[row];
    if (g.hintRow == row && s->cells[g.hintCell].x < x)
        link = &s->cells[g.hintCell].next;
    while (*link >= 0 && s->cells[*link].x < x)
        link = &s->cells[*link].next;
    if (*link >= 0 && s->cells[*link].x == x) {
        TCell& c = s->cells[*link];
        c.cover = std::int16_t(c.cover + cover);
        c.area += area;
        g.hintRow = row;
        g.hintCell = *link;
        return true;
    }
    const std::int32_t index = s->cellCount;
    if (!NewCell(s, row, x))
        return false;
    TCell& c = s->cells[index];
    c.x = x;
    c.cover = std::int16_t(cover);
    c.area = area;
    c.next = *link;
    *link = index;
    g.hintRow = row;
    g.hintCell = index;
    return true;
}

// Adds cover and area to the cell (ex, row): its grid slot when it has one,
// else the row's linked list. False when a new cell was needed and none is left.
inline bool AddToCell(TRasterState* s, std::int32_t ex, std::int32_t row, std::int32_t cover,
                      std::int32_t area) {
    if ((cover == 0 && area == 0) || row < 0 || row >= kRasterRows)
        return true;
    const std::int16_t x = std::int16_t(std::clamp(ex, -32768, 32767));
    TConvScratch& g = *s->scratch;
    if (!(g.active && row >= g.row0 && row < g.row1 && x >= -1 && x < g.cols - 1))
        return RecordLinkedCell(s, row, x, cover, area);
    TGridCell& slot = g.Row(row)[x];
    if (slot.touched) {
        slot.cover = std::int16_t(slot.cover + cover);
        slot.area += area;
        return true;
    }
    if (!CountCell(s))
        return false;
    g.Marks(row)[(x + 1) >> 6] |= std::uint64_t(1) << ((x + 1) & 63);
    slot.touched = 1;
    slot.cover = std::int16_t(cover);
    slot.area = area;
    return true;
}

// Adds the current cell's cover and area to its cell. False when a new cell
// was needed and none is left.
inline bool RecordCell(TRasterState* s) {
    return !s->cellValid || AddToCell(s, s->ex, s->ey, s->cover, s->area);
}

// Makes (ex, ey) the current cell, recording the previous one.
bool SetCell(TRasterState* s, std::int32_t ex, std::int32_t ey) {
    if (s->cellValid && ex == s->ex && ey == s->ey)
        return true;
    if (!RecordCell(s))
        return false;
    s->ex = ex;
    s->ey = ey;
    s->cover = s->area = 0;
    s->cellValid = true;
    return true;
}

// Records the cells of a sloped line's walk: through the grid slot and mark
// row of the current cell when the line's box lies on the grid (the pointers
// follow the walk), else by AddToCell. The cell counter is kept here while the
// walk runs.
struct TCellSink {
    TRasterState* s;
    TConvScratch& g;
    std::int32_t cx, cy; // the current cell
    std::int32_t stepX, stepY;
    bool onGrid;
    TGridCell* slot = nullptr;
    std::uint64_t* marks = nullptr; // the current cell's row of mark words
    std::ptrdiff_t rowStep = 0, markStep = 0;
    std::int32_t limit = 0, left = 0; // cells counted up to limit, and those left below it
    // Points the slot and mark row at the current cell and takes over the cell counter.
    void StartOnGrid() {
        slot = g.Row(cy) + cx;
        marks = g.Marks(cy);
        SetStepY(stepY);
        limit = s->exhausted ? 0 : s->cellMax;
        left = limit - s->cellCount;
    }
    std::int32_t Count() const { return limit - left; }
    [[gnu::always_inline]] void SetStepY(std::int32_t step) {
        stepY = step;
        rowStep = step > 0 ? g.cols : -std::ptrdiff_t(g.cols);
        markStep = step > 0 ? g.words : -std::ptrdiff_t(g.words);
    }
    [[gnu::always_inline]] bool Record(std::int32_t cover, std::int32_t area) {
        if (!onGrid)
            return AddToCell(s, cx, cy, cover, area);
        if ((cover | area) == 0)
            return true;
        TGridCell& c = *slot;
        if (c.touched) {
            c.cover = std::int16_t(c.cover + cover);
            c.area += area;
            return true;
        }
        if (left <= 0)
            return false;
        --left;
        marks[(cx + 1) >> 6] |= std::uint64_t(1) << ((cx + 1) & 63);
        c.touched = 1;
        c.cover = std::int16_t(cover);
        c.area = area;
        return true;
    }
    [[gnu::always_inline]] void Column() {
        cx += stepX;
        if (onGrid)
            slot += stepX;
    }
    [[gnu::always_inline]] void Row() {
        cy += stepY;
        if (onGrid) {
            slot += rowStep;
            marks += markStep;
        }
    }
};

// A line from the current point to (tx, ty), both already inside the row
// range and the x range kept. The line is walked cell by cell; each crossing
// of a row or column boundary is the floor of where the line's own equation
// meets it (a sloped line steps those floors with their remainders:
// WalkSlopedLine), so no rounding accumulates along the line.
// T is the type of the products: 32 bits when the line is short enough, else 64.
// The start point comes as arguments (the caller keeps the current point).
template <typename T>
[[gnu::noinline]] bool RenderLineWalk(TRasterState* s, std::int32_t x, std::int32_t y,
                                      std::int32_t tx, std::int32_t ty) {
    std::int32_t ex1 = TRUNC(x), ey1 = TRUNC(y);
    const std::int32_t ex2 = TRUNC(tx), ey2 = TRUNC(ty);
    std::int32_t fx1 = FRACT(x), fy1 = FRACT(y);
    // Every cell recorded from here on (the current one too) lies in the line's
    // box (its columns from -1 to 32767: the callers fold and limit x).
    WidenCellBox(s, ex1, ey1, ex2, ey2);
    if (!SetCell(s, ex1, ey1))
        return false;
    // The current cell (cx, cy) and its sums are kept here, recorded at each
    // move and handed back to the state at the end (or where a cell ran out).
    std::int32_t cover = s->cover, area = s->area;
    std::int32_t cx = ex1, cy = ey1;
    auto next = [&](std::int32_t ex, std::int32_t ey) {
        if (!AddToCell(s, cx, cy, cover, area)) {
            s->ex = cx;
            s->ey = cy;
            s->cover = cover;
            s->area = area;
            return false;
        }
        cx = ex;
        cy = ey;
        cover = area = 0;
        return true;
    };
    const T dx = T(tx) - x, dy = T(ty) - y;
    if (ex1 == ex2 && ey1 == ey2) {
        // Inside one cell.
    } else if (dy == 0) {
        // Horizontal: no cover anywhere.
        return SetCell(s, ex2, ey2);
    } else if (dx == 0) {
        // Vertical: height and 2 x its x within the cell, row after row.
        const std::int32_t step = dy > 0 ? 1 : -1;
        const std::int32_t exitY = dy > 0 ? ONE_PIXEL : 0, entryY = ONE_PIXEL - exitY;
        TConvScratch& g = *s->scratch;
        if (g.active && ex1 >= -1 && ex1 < g.cols - 1 && std::min(ey1, ey2) >= g.row0 &&
            std::max(ey1, ey2) < g.row1) {
            // The whole column lies on the grid: its slots are one row apart.
            const std::ptrdiff_t slotStep = std::ptrdiff_t(step) * g.cols;
            const std::ptrdiff_t markStep = std::ptrdiff_t(step) * g.words;
            TGridCell* slot = g.Row(ey1) + ex1;
            std::uint64_t* mark = g.Marks(ey1) + ((ex1 + 1) >> 6);
            const std::uint64_t bit = std::uint64_t(1) << ((ex1 + 1) & 63);
            std::int32_t count = s->cellCount;
            const std::int32_t limit = s->exhausted ? 0 : s->cellMax;
            while (ey1 != ey2) {
                cover += exitY - fy1;
                area += (exitY - fy1) * fx1 * 2;
                if (cover != 0 || area != 0) {
                    if (slot->touched) {
                        slot->cover = std::int16_t(slot->cover + cover);
                        slot->area += area;
                    } else if (count >= limit) {
                        // No cell left: the state keeps this cell as the current one.
                        s->cellCount = count;
                        s->exhausted = true;
                        s->ex = ex1;
                        s->ey = ey1;
                        s->cover = cover;
                        s->area = area;
                        return false;
                    } else {
                        ++count;
                        *mark |= bit;
                        slot->touched = 1;
                        slot->cover = std::int16_t(cover);
                        slot->area = area;
                    }
                }
                fy1 = entryY;
                ey1 += step;
                slot += slotStep;
                mark += markStep;
                cover = area = 0;
            }
            s->cellCount = count;
            cy = ey1;
        }
        while (ey1 != ey2) {
            cover += exitY - fy1;
            area += (exitY - fy1) * fx1 * 2;
            fy1 = entryY;
            ey1 += step;
            if (!next(ex1, ey1))
                return false;
        }
    } else {
        // When the line's box lies on the grid, its cells are recorded through
        // indexes that follow the walk (slot and mark word of the current cell).
        TConvScratch& g = *s->scratch;
        const bool onGrid = g.active && std::min(ex1, ex2) >= -1 &&
                            std::max(ex1, ex2) < g.cols - 1 && std::min(ey1, ey2) >= g.row0 &&
                            std::max(ey1, ey2) < g.row1;
        TCellSink sink{s, g, cx, cy, dx > 0 ? 1 : -1, dy > 0 ? 1 : -1, onGrid};
        if (onGrid)
            sink.StartOnGrid();
        rasterline::TLineWalkState w{fx1, fy1, cover, area};
        const bool ok = rasterline::WalkSlopedLine<T>(x, y, tx, ty, w, sink);
        if (onGrid)
            s->cellCount = sink.Count();
        cx = sink.cx;
        cy = sink.cy;
        fx1 = w.fx;
        fy1 = w.fy;
        cover = w.cover;
        area = w.area;
        if (!ok) {
            if (onGrid)
                s->exhausted = true;
            s->ex = cx;
            s->ey = cy;
            s->cover = cover;
            s->area = area;
            return false;
        }
    }
    const std::int32_t fx2 = FRACT(tx), fy2 = FRACT(ty);
    s->ex = cx;
    s->ey = cy;
    s->cover = cover + (fy2 - fy1);
    s->area = area + (fy2 - fy1) * (fx1 + fx2);
    return true;
}

// A line from (x, y) leaving the current cell, short (32-bit products), its
// box on the grid, walked as RenderLineWalk walks it with less to set up: c is
// the current cell (on the grid, its slot and counter taken over), cover and
// area its sums. A horizontal line has no cover anywhere, so the current cell
// is recorded and the last becomes the current one; a vertical one gives its
// height and 2 x its x within the cell row after row. False when a cell ran
// out: c, cover and area then hold that cell and its sums.
[[gnu::always_inline]] inline bool LeanLine(TCellSink& c, std::int32_t& cover, std::int32_t& area,
                                            std::int32_t x, std::int32_t y, std::int32_t tx,
                                            std::int32_t ty) {
    if (ty == y) {
        if (!c.Record(cover, area))
            return false;
        const std::int32_t ex2 = TRUNC(tx);
        c.slot += ex2 - c.cx;
        c.cx = ex2;
        cover = area = 0;
        return true;
    }
    if (tx == x) {
        const std::int32_t ey2 = TRUNC(ty);
        const std::int32_t step = ty > y ? 1 : -1;
        const std::int32_t exitY = step > 0 ? ONE_PIXEL : 0, entryY = ONE_PIXEL - exitY;
        const std::int32_t fx2 = FRACT(x) * 2;
        std::int32_t fy1 = FRACT(y);
        c.SetStepY(step);
        if (c.cy != ey2) {
            // The first row: from the current point, with the sums so far.
            cover += exitY - fy1;
            area += (exitY - fy1) * fx2;
            if (!c.Record(cover, area))
                return false;
            c.Row();
            fy1 = entryY;
            // The rows crossed whole: each gets the same sums (a whole pixel
            // of height, never nothing), recorded through the column's mark
            // word and bit, which stay the same from row to row.
            cover = exitY - entryY;
            area = cover * fx2;
            std::uint64_t* word = c.marks + ((c.cx + 1) >> 6);
            const std::uint64_t bit = std::uint64_t(1) << ((c.cx + 1) & 63);
            for (; c.cy != ey2; c.Row(), word += c.markStep) {
                TGridCell& slot = *c.slot;
                if (slot.touched) {
                    slot.cover = std::int16_t(slot.cover + cover);
                    slot.area += area;
                    continue;
                }
                if (c.left <= 0)
                    return false;
                --c.left;
                *word |= bit;
                slot.touched = 1;
                slot.cover = std::int16_t(cover);
                slot.area = area;
            }
            cover = area = 0;
        }
        cover += FRACT(ty) - fy1;
        area += (FRACT(ty) - fy1) * fx2;
        return true;
    }
    c.stepX = tx > x ? 1 : -1;
    c.SetStepY(ty > y ? 1 : -1);
    rasterline::TLineWalkState w{0, 0, cover, area};
    const bool ok = rasterline::WalkSlopedLine<std::int32_t>(x, y, tx, ty, w, c);
    if (!ok) {
        cover = w.cover;
        area = w.area;
        return false;
    }
    cover = w.cover + (FRACT(ty) - w.fy);
    area = w.area + (FRACT(ty) - w.fy) * (w.fx + FRACT(tx));
    return true;
}

// Hands a walk's current cell on the grid, its sums and the cell counter back
// to the state (ok false: a cell ran out).
inline void HandBack(TRasterState* s, const TCellSink& c, std::int32_t cover, std::int32_t area,
                     bool ok) {
    s->cellCount = c.Count();
    s->exhausted = s->exhausted || !ok;
    s->ex = c.cx;
    s->ey = c.cy;
    s->cover = cover;
    s->area = area;
}

// A line leaving the current cell, short (32-bit products), its box on the
// grid: LeanLine from the state's current cell.
[[gnu::noinline]] bool RenderLineOnGrid(TRasterState* s, std::int32_t x, std::int32_t y,
                                        std::int32_t tx, std::int32_t ty) {
    WidenCellBox(s, TRUNC(x), TRUNC(y), TRUNC(tx), TRUNC(ty));
    TCellSink c{s, *s->scratch, s->ex, s->ey, 0, 0, true};
    c.StartOnGrid();
    std::int32_t cover = s->cover, area = s->area;
    const bool ok = LeanLine(c, cover, area, x, y, tx, ty);
    HandBack(s, c, cover, area, ok);
    return ok;
}

// A line leaving the current cell. The common lines (short: 32-bit products;
// starting in the current cell; their box on the grid) take lean paths by
// kind, the others the general walk.
[[gnu::noinline]] bool RenderLineCells(TRasterState* s, std::int32_t x, std::int32_t y,
                                       std::int32_t tx, std::int32_t ty) {
    // Every product of the walk stays below 2^31 when both extents are below 2^22.
    constexpr std::int64_t kShort = 1 << 22;
    const std::int64_t dx = std::int64_t(tx) - x, dy = std::int64_t(ty) - y;
    if (dx > -kShort && dx < kShort && dy > -kShort && dy < kShort) {
        const std::int32_t ex1 = TRUNC(x), ey1 = TRUNC(y), ex2 = TRUNC(tx), ey2 = TRUNC(ty);
        TConvScratch& g = *s->scratch;
        if (s->cellValid && s->ex == ex1 && s->ey == ey1 && g.active && std::min(ex1, ex2) >= -1 &&
            std::max(ex1, ex2) < g.cols - 1 && std::min(ey1, ey2) >= g.row0 &&
            std::max(ey1, ey2) < g.row1)
            return RenderLineOnGrid(s, x, y, tx, ty);
        return RenderLineWalk<std::int32_t>(s, x, y, tx, ty);
    }
    return RenderLineWalk<std::int64_t>(s, x, y, tx, ty);
}

inline bool RenderLineInside(TRasterState* s, std::int32_t x, std::int32_t y, std::int32_t tx,
                             std::int32_t ty) {
    // A piece inside the current cell (most pieces of curves at text sizes)
    // only adds to its sums.
    const std::int32_t ex = TRUNC(x), ey = TRUNC(y);
    if (s->cellValid && ex == s->ex && ey == s->ey && ex == TRUNC(tx) && ey == TRUNC(ty)) {
        const std::int32_t fx1 = FRACT(x), fy1 = FRACT(y), fx2 = FRACT(tx), fy2 = FRACT(ty);
        s->cover += fy2 - fy1;
        s->area += (fy2 - fy1) * (fx1 + fx2);
        return true;
    }
    return RenderLineCells(s, x, y, tx, ty);
}

// Point of the segment (x0, y0)-(x1, y1) where the coordinate c (y when onY)
// reaches the value v.
void CutAt(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, bool onY,
           std::int32_t v, std::int32_t* cx, std::int32_t* cy) {
    if (onY) {
        *cy = v;
        *cx = std::int32_t(x0 + (std::int64_t(x1) - x0) * (std::int64_t(v) - y0) /
                                    (std::int64_t(y1) - y0));
    } else {
        *cx = v;
        *cy = std::int32_t(y0 + (std::int64_t(y1) - y0) * (std::int64_t(v) - x0) /
                                    (std::int64_t(x1) - x0));
    }
}

// A line from the current point to (tx, ty) (x already limited to kXMax).
// Pieces outside rows 0-1023 are dropped; pieces left of column 0 keep their
// cover but are folded onto column -1, which no bitmap pixel shows (its area
// only matters there).
bool LineToClipped(TRasterState* s, std::int32_t tx, std::int32_t ty) {
    std::int32_t x0 = s->x, y0 = s->y;
    bool ok = true;
    // Rows: clip to [0, kRowLimit).
    const std::int32_t lo = 0, hi = kRowLimit - 1;
    if (x0 >= 0 && tx >= 0 && y0 >= lo && y0 <= hi && ty >= lo && ty <= hi) {
        // Wholly inside (the common case).
        ok = RenderLineInside(s, x0, y0, tx, ty);
        s->x = tx;
        s->y = ty;
        return ok;
    }
    if ((y0 < lo && ty < lo) || (y0 > hi && ty > hi)) {
        s->x = tx;
        s->y = ty;
        return true;
    }
    std::int32_t ax = x0, ay = y0, bx = tx, by = ty;
    if (ay < lo)
        CutAt(x0, y0, tx, ty, true, lo, &ax, &ay);
    else if (ay > hi)
        CutAt(x0, y0, tx, ty, true, hi, &ax, &ay);
    if (by < lo)
        CutAt(x0, y0, tx, ty, true, lo, &bx, &by);
    else if (by > hi)
        CutAt(x0, y0, tx, ty, true, hi, &bx, &by);
    // Columns: fold the part left of x = 0.
    auto piece = [&](std::int32_t px, std::int32_t py, std::int32_t qx, std::int32_t qy) {
        return RenderLineInside(s, px, py, qx, qy);
    };
    if (ax >= 0 && bx >= 0) {
        ok = piece(ax, ay, bx, by);
    } else if (ax < 0 && bx < 0) {
        ok = piece(kXMin, ay, kXMin, by);
    } else {
        std::int32_t mx, my;
        CutAt(ax, ay, bx, by, false, 0, &mx, &my);
        if (ax < 0) {
            ok = piece(kXMin, ay, kXMin, my) && piece(0, my, bx, by);
        } else {
            ok = piece(ax, ay, 0, my) && piece(kXMin, my, kXMin, by);
        }
    }
    s->x = tx;
    s->y = ty;
    return ok;
}

void MoveTo(TRasterState* s, std::int32_t x, std::int32_t y) {
    RecordCell(s);
    s->cellValid = false;
    s->x = std::min(x, kXMax);
    s->y = y;
}

struct TPoint {
    std::int32_t x, y;
};

// Lines from the current point through pts[0..n) in turn. A line from the
// current cell that lies wholly on the grid (its ends inside the lean box, a
// box in 24.8 units worked out when the grid opens, so short and inside the
// rows and columns kept) takes LeanLine, the others are clipped first
// (LineToClipped). While lines stay in the lean box, the current point, the
// current cell with its sums, slot, mark row and cell counter are kept here
// rather than in the state, and handed back where a line leaves the box, a
// cell runs out or the lines end. False when a cell ran out.
[[gnu::noinline]] bool DrawLines(TRasterState* s, const TPoint* pts, int n) {
    TConvScratch& g = *s->scratch;
    const std::uint32_t leanX1 = std::uint32_t(g.leanX1), leanY0 = std::uint32_t(g.leanY0);
    const std::uint32_t leanRows = std::uint32_t(g.leanY1) - leanY0;
    auto lean = [&](std::int32_t x, std::int32_t y) {
        return std::uint32_t(x) < leanX1 && std::uint32_t(y) - leanY0 < leanRows;
    };
    int i = 0;
    while (i < n) {
        if (!s->cellValid && lean(s->x, s->y) && lean(std::min(pts[i].x, kXMax), pts[i].y)) {
            // A contour's first line: its start becomes the current cell, as
            // the general walk makes it.
            s->ex = TRUNC(s->x);
            s->ey = TRUNC(s->y);
            s->cover = s->area = 0;
            s->cellValid = true;
            WidenCellBox(s, s->ex, s->ey, s->ex, s->ey);
        }
        if (!(s->cellValid && lean(s->x, s->y) && TRUNC(s->x) == s->ex && TRUNC(s->y) == s->ey &&
              lean(std::min(pts[i].x, kXMax), pts[i].y))) {
            if (!LineToClipped(s, std::min(pts[i].x, kXMax), pts[i].y))
                return false;
            ++i;
            continue;
        }
        TCellSink c{s, g, s->ex, s->ey, 0, 0, true};
        c.StartOnGrid();
        std::int32_t x = s->x, y = s->y, cover = s->cover, area = s->area;
        // The box of cells grows to the lines' ends (each line's cells lie
        // between its start, already inside, and its end).
        std::int32_t minX = c.cx, maxX = c.cx, minRow = c.cy, maxRow = c.cy;
        bool ok = true;
        for (; i < n; ++i) {
            const std::int32_t tx = std::min(pts[i].x, kXMax), ty = pts[i].y;
            if (!lean(tx, ty))
                break;
            const std::int32_t x0 = x, y0 = y;
            x = tx;
            y = ty;
            const std::int32_t ex = TRUNC(tx), ey = TRUNC(ty);
            minX = std::min(minX, ex);
            maxX = std::max(maxX, ex);
            minRow = std::min(minRow, ey);
            maxRow = std::max(maxRow, ey);
            if (ex == c.cx && ey == c.cy) {
                // Inside the current cell: only its sums grow.
                const std::int32_t fy1 = FRACT(y0), fy2 = FRACT(ty);
                cover += fy2 - fy1;
                area += (fy2 - fy1) * (FRACT(x0) + FRACT(tx));
                continue;
            }
            if (!LeanLine(c, cover, area, x0, y0, tx, ty)) {
                ok = false;
                ++i; // its box counts as walked
                break;
            }
        }
        WidenCellBox(s, minX, minRow, maxX, maxRow);
        s->x = x;
        s->y = y;
        HandBack(s, c, cover, area, ok);
        if (!ok)
            return false;
    }
    return true;
}

// The lines of a contour gathered for DrawLines, and the point the last one
// ends at (x limited to kXMax as the current point is), from which curves are
// halved.
struct TLineBuffer {
    static constexpr int kSize = 256;
    TRasterState* s;
    std::int32_t x, y;
    int n = 0;
    TPoint pts[kSize];
    explicit TLineBuffer(TRasterState* state) : s(state), x(state->x), y(state->y) {}
    // False when a cell ran out.
    bool Add(std::int32_t tx, std::int32_t ty) {
        pts[n++] = {tx, ty};
        x = std::min(tx, kXMax);
        y = ty;
        return n < kSize || Draw();
    }
    bool Draw() {
        const int count = n;
        n = 0;
        return count == 0 || DrawLines(s, pts, count);
    }
};

// A quadratic piece drawn as two lines through its midpoint.
[[gnu::always_inline]] inline bool ConicFlat(TLineBuffer& b, std::int32_t cx, std::int32_t cy,
                                             std::int32_t tx, std::int32_t ty) {
    const std::int32_t mx = std::int32_t((std::int64_t(b.x) + 2 * std::int64_t(cx) + tx) >> 2);
    const std::int32_t my = std::int32_t((std::int64_t(b.y) + 2 * std::int64_t(cy) + ty) >> 2);
    return b.Add(mx, my) && b.Add(tx, ty);
}

// A quadratic curve from the current point through the control point (cx, cy)
// to (tx, ty): 0, or -1 when a cell ran out.
[[gnu::always_inline]] inline int ConicTo(TLineBuffer& b, std::int32_t cx, std::int32_t cy,
                                          std::int32_t tx, std::int32_t ty) {
    const std::int64_t dx = std::llabs(std::int64_t(b.x) + tx - 2 * std::int64_t(cx));
    const std::int64_t dy = std::llabs(std::int64_t(b.y) + ty - 2 * std::int64_t(cy));
    const std::int64_t d = std::max(dx, dy) / ONE_PIXEL;
    if (d == 0)
        return ConicFlat(b, cx, cy, tx, ty) ? 0 : -1;
    // Levels: 2, plus one for every division of d by 4 while it is above 3
    // (the whole part of log4 d, from d's highest bit, without a loop); the
    // curve is halved that many times less one (each halving quarters the
    // deviation), first halves first, and each piece then drawn flat.
    const int levels = 2 + (63 - __builtin_clzll(std::uint64_t(d))) / 2;
    constexpr int kMaxDepth = 30; // never reached: d stays below 2^25
    if (levels - 1 > kMaxDepth)
        return -2;
    // The pieces still to draw, the next on top, each with the halvings left to it.
    struct TPiece {
        std::int32_t cx, cy, tx, ty, depth;
    } pieces[kMaxDepth + 1];
    int top = 0;
    pieces[0] = {cx, cy, tx, ty, levels - 1};
    do {
        const TPiece q = pieces[top--];
        if (q.depth == 0) {
            if (!ConicFlat(b, q.cx, q.cy, q.tx, q.ty))
                return -1;
            continue;
        }
        const std::int64_t x0 = b.x, y0 = b.y;
        const std::int32_t ax = std::int32_t((x0 + q.cx) >> 1), ay = std::int32_t((y0 + q.cy) >> 1);
        const std::int32_t bx = std::int32_t((std::int64_t(q.cx) + q.tx) >> 1);
        const std::int32_t by = std::int32_t((std::int64_t(q.cy) + q.ty) >> 1);
        const std::int32_t mx = std::int32_t((std::int64_t(ax) + bx) >> 1);
        const std::int32_t my = std::int32_t((std::int64_t(ay) + by) >> 1);
        pieces[++top] = {bx, by, q.tx, q.ty, q.depth - 1};
        pieces[++top] = {ax, ay, mx, my, q.depth - 1};
    } while (top >= 0);
    return 0;
}

// ---- sweep -----------------------------------------------------------------

// The level of a coverage value (nonzero rule), 0-255.
inline std::int32_t Level(std::int32_t value) {
    std::int32_t level = TRUNC(value); // coverage x 256 to a level
    if (level < 0)
        level = -level;
    return level > 255 ? 255 : level;
}

void GraySpan(TRasterState* s, std::int32_t y, std::int32_t x0, std::int32_t x1,
              std::uint32_t value);

// What a sweep writes with: the bitmap, its bounds and the span value's parts.
struct TSweepTarget {
    const TRenderRequest* req;
    const std::uint8_t* gamma;
    const std::uint8_t* byTrunc; // the same row by TRUNC of the value (GammaByTrunc)
    std::int32_t width;          // in cell columns
    std::int32_t last;           // last bitmap column
    std::int32_t bold;
    std::uint32_t flags;
    bool erase;
};

// Sweeps rows [firstRow, lastRow]. Plain gray spans (the common case: gray
// writer, no flags) are written here directly, the others by the writer.
template <bool kPlainGray>
void SweepRows(TRasterState* s, const TSweepTarget& t, std::int32_t firstRow,
               std::int32_t lastRow) {
    const TRenderRequest* req = t.req;
    const std::int32_t originX = req->originX, last = t.last, bold = t.bold;
    const std::uint8_t* gamma = t.gamma;
    TConvScratch& g = *s->scratch;
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const std::int32_t by = row + req->originY;
        if (by < 0 || by >= req->rows)
            continue;
        std::uint8_t* line = req->bits + std::size_t(by) * req->pitch;
        std::int32_t rowMin = INT_MAX, rowMax = INT_MIN;
        auto span = [&](std::int32_t x0, std::int32_t x1, std::int32_t value) {
            const std::int32_t level = Level(value);
            if (level == 0)
                return;
            const std::int32_t bx0 = std::max(x0 + originX, 0);
            const std::int32_t bx1 = std::min(x1 + originX + bold, last);
            if (bx0 > bx1)
                return;
            const std::uint8_t out = gamma[level];
            if constexpr (kPlainGray) {
                for (std::int32_t x = bx0; x <= bx1; ++x)
                    line[x] = std::max(line[x], out);
            } else {
                s->writer(s, by, bx0, bx1, (t.erase ? std::uint32_t(255 - out) : out) | t.flags);
            }
            rowMin = std::min(rowMin, bx0);
            rowMax = std::max(rowMax, bx1);
        };
        std::int32_t winding = 0;
        std::int32_t px = INT_MIN;
        // One cell: the run of whole pixels since the last cell, then its own pixel.
        auto cell = [&](std::int32_t x, std::int32_t cover, std::int32_t area) {
            if (winding != 0 && x > px)
                span(px, x - 1, winding * ONE_PIXEL);
            winding += cover;
            // w x 256 - area / 2, the half taken downwards.
            const std::int32_t value = (winding * 2 * ONE_PIXEL - area) >> 1;
            if (kPlainGray && bold == 0) {
                // The span of one pixel, written in place.
                const std::int32_t bx = x + originX, level = Level(value);
                if (level != 0 && bx >= 0 && bx <= last) {
                    line[bx] = std::max(line[bx], gamma[level]);
                    rowMin = std::min(rowMin, bx);
                    rowMax = std::max(rowMax, bx);
                }
            } else {
                span(x, x, value);
            }
            px = x + 1;
        };
        if (!g.active) {
            for (std::int32_t i = s->rowHead[row]; i >= 0; i = s->cells[i].next)
                cell(s->cells[i].x, s->cells[i].cover, s->cells[i].area);
        } else {
            g.TakeRow(row, [&](std::int32_t x, const TGridCell& c) { cell(x, c.cover, c.area); });
        }
        if (winding != 0 && px < t.width)
            span(px, t.width - 1, winding * ONE_PIXEL);
        if (rowMin <= rowMax) {
            s->sweepXMin = std::min(s->sweepXMin, rowMin);
            s->sweepXMax = std::max(s->sweepXMax, rowMax);
            s->sweepYMin = std::min(s->sweepYMin, by);
            s->sweepYMax = std::max(s->sweepYMax, by);
        }
    }
}

// Raises pixels p[0..n) to at least v.
inline void RaiseSpan(std::uint8_t* p, std::int32_t n, std::uint8_t v) {
    if (v == 255 && n >= 16) {
        std::memset(p, 255, std::size_t(n));
        return;
    }
    for (std::int32_t i = 0; i < n; ++i)
        p[i] = std::max(p[i], v);
}

// Raises the run p[0..n) (n >= 1) to at least v. Most runs between a row's
// cells are a pixel or two wide at text sizes, too short to repay the vector
// loop's setup: those take the plain loop.
inline void RaiseRun(std::uint8_t* p, std::int32_t n, std::uint8_t v) {
    if (n >= 8) {
        RaiseSpan(p, n, v);
        return;
    }
    std::int32_t i = 0;
    do {
        p[i] = std::max(p[i], v);
    } while (++i < n);
}

// The gamma'd level of a coverage value from its TRUNC tr (not 0): looked up
// by tr over the common values, the level's limit beyond them.
inline std::uint8_t GammaOfTrunc(const std::uint8_t* byTrunc, std::int32_t tr) {
    return std::uint32_t(tr + 256) < 512u ? byTrunc[tr] : byTrunc[255];
}

// What a row of the sweep leaves: its winding and the column after its last
// cell, and the first and last cell columns written (first > last: none).
struct TRowSweep {
    std::int32_t winding, px, first, last;
};

// A row's cells, taken left to right from mark words w0..w1 (cells and marks
// cleared), the runs between them and their own pixels raised on line
// (indexed by cell column), each clipped to the columns lo..hi that show
// unless kShown (all the row's cells show: the usual row). Its state stays
// in registers.
template <bool kShown>
inline TRowSweep SweepRowCells(std::uint64_t* m, std::int32_t w0, std::int32_t w1, TGridCell* cells,
                               std::uint8_t* line, const std::uint8_t* byTrunc, std::int32_t lo,
                               std::int32_t hi) {
    std::int32_t winding = 0, px = 0, first = INT_MAX, last = INT_MIN;
    for (std::int32_t w = w0; w <= w1; ++w) {
        std::uint64_t bits = m[w];
        if (bits == 0)
            continue;
        m[w] = 0;
        const std::int32_t base = w * 64 - 1;
        do {
            const std::int32_t x = base + __builtin_ctzll(bits);
            bits &= bits - 1;
            const TGridCell c = cells[x];
            cells[x] = TGridCell{};
            if (winding != 0 && x > px) {
                const std::int32_t tr = TRUNC(winding * ONE_PIXEL);
                const std::int32_t x0 = kShown ? px : std::max(px, lo);
                const std::int32_t x1 = kShown ? x - 1 : std::min(x - 1, hi);
                if (tr != 0 && x0 <= x1) {
                    const std::uint8_t out = GammaOfTrunc(byTrunc, tr);
                    if (kShown)
                        RaiseRun(line + x0, x1 - x0 + 1, out);
                    else
                        RaiseSpan(line + x0, x1 - x0 + 1, out);
                    first = std::min(first, x0);
                    last = x1;
                }
            }
            winding += c.cover;
            // w x 256 - area / 2, the half taken downwards.
            const std::int32_t tr = TRUNC((winding * 2 * ONE_PIXEL - c.area) >> 1);
            if (tr != 0 && (kShown || (x >= lo && x <= hi))) {
                line[x] = std::max(line[x], GammaOfTrunc(byTrunc, tr));
                first = std::min(first, x);
                last = x;
            }
            px = x + 1;
        } while (bits != 0);
    }
    return {winding, px, first, last};
}

// A row whose cells all show, from firstCell to lastCell (mark words w0..w1),
// taken column by column: a column without a cell holds zeros, so its value is
// the run's (winding x 256) and a level of 0 raises nothing (every gamma row
// maps 0 to 0). Where the cells lie close together this costs less than taking
// them one by one, whose branches (a run before the cell or not, another cell
// in the word) follow the glyph's shape, which no predictor follows. The
// columns' cells and the mark words are cleared.
[[gnu::noinline]] TRowSweep SweepRowColumns(std::uint64_t* m, std::int32_t w0, std::int32_t w1,
                                            TGridCell* cells, std::uint8_t* line,
                                            const std::uint8_t* byTrunc, std::int32_t firstCell,
                                            std::int32_t lastCell) {
    std::int32_t winding = 0;
    // Takes column x's cell (and clears it), raises its pixel and returns the
    // value's TRUNC (0: nothing raised).
    auto take = [&](std::int32_t x) {
        const TGridCell c = cells[x];
        cells[x] = TGridCell{};
        winding += c.cover;
        // w x 256 - area / 2, the half taken downwards.
        const std::int32_t tr = TRUNC((winding * 2 * ONE_PIXEL - c.area) >> 1);
        // GammaOfTrunc without a branch.
        line[x] = std::max(line[x], byTrunc[std::uint32_t(tr + 256) < 512u ? tr : 255]);
        return tr;
    };
    std::int32_t x = firstCell, first = INT_MAX, last = INT_MIN;
    while (x <= lastCell) {
        if (take(x++) != 0) {
            first = last = x - 1;
            break;
        }
    }
    for (; x <= lastCell; ++x)
        last = take(x) != 0 ? x : last;
    m[w0] = 0; // mostly the row's only mark word
    for (std::int32_t w = w0 + 1; w <= w1; ++w)
        m[w] = 0;
    return {winding, lastCell + 1, first, last};
}

// Rows whose cells all show and lie within this many columns are taken column
// by column (SweepRowColumns); wider ones (at large sizes mostly a few cells
// far apart) cell by cell.
constexpr std::int32_t kDenseRow = 32;

// The common case of SweepRows<true> in one tight pass: plain gray spans
// without bold, cells from the grid. Each row's marked cells are taken left to
// right (and cleared); the runs between them and their own pixels are written
// as SweepRows writes them. A row whose cells all show on the bitmap (the
// usual one) is taken without clipping each cell and run to it; one whose
// cells lie within kDenseRow columns column by column.
void SweepGridPlainGray(TRasterState* s, const TSweepTarget& t, std::int32_t firstRow,
                        std::int32_t lastRow) {
    const TRenderRequest* req = t.req;
    TConvScratch& g = *s->scratch;
    const std::int32_t originX = req->originX, width = t.width, words = g.words;
    // The cell columns that show on the bitmap.
    const std::int32_t lo = -originX, hi = t.last - originX;
    const std::uint8_t* byTrunc = t.byTrunc;
    std::int32_t xMin = s->sweepXMin, xMax = s->sweepXMax;
    std::int32_t yMin = s->sweepYMin, yMax = s->sweepYMax;
    // The rows on the bitmap, walked with pointers kept in registers (the
    // pixel writes may alias anything the request and scratch hold).
    const std::int32_t originY = req->originY;
    const std::int64_t rowLo = std::max<std::int64_t>(firstRow, -std::int64_t(originY));
    const std::int64_t rowHi =
        std::min<std::int64_t>(lastRow, std::int64_t(req->rows) - 1 - originY);
    if (rowLo > rowHi)
        return;
    firstRow = std::int32_t(rowLo);
    lastRow = std::int32_t(rowHi);
    const std::size_t pitch = std::size_t(req->pitch);
    const std::size_t cols = std::size_t(g.cols);
    // The row's pixels indexed by cell column, its cells and its mark words.
    std::uint8_t* line = req->bits + std::size_t(firstRow + originY) * pitch + originX;
    TGridCell* cells = g.Row(firstRow);
    std::uint64_t* m = g.Marks(firstRow);
    for (std::int32_t row = firstRow; row <= lastRow;
         ++row, line += pitch, cells += cols, m += words) {
        const std::int32_t by = row + originY;
        std::int32_t w0 = 0;
        while (w0 < words && m[w0] == 0)
            ++w0;
        if (w0 == words)
            continue; // no cell: the winding stays 0 and nothing is written
        std::int32_t w1 = words - 1;
        while (m[w1] == 0)
            --w1;
        const std::int32_t firstCell = w0 * 64 + __builtin_ctzll(m[w0]) - 1;
        const std::int32_t lastCell = w1 * 64 + 63 - __builtin_clzll(m[w1]) - 1;
        TRowSweep r;
        if (!(firstCell >= lo && lastCell <= hi))
            r = SweepRowCells<false>(m, w0, w1, cells, line, byTrunc, lo, hi);
        else if (lastCell - firstCell < kDenseRow)
            r = SweepRowColumns(m, w0, w1, cells, line, byTrunc, firstCell, lastCell);
        else
            r = SweepRowCells<true>(m, w0, w1, cells, line, byTrunc, lo, hi);
        if (r.winding != 0 && r.px < width) {
            const std::int32_t tr = TRUNC(r.winding * ONE_PIXEL);
            const std::int32_t x0 = std::max(r.px, lo), x1 = std::min(width - 1, hi);
            if (tr != 0 && x0 <= x1) {
                RaiseSpan(line + x0, x1 - x0 + 1, GammaOfTrunc(byTrunc, tr));
                r.first = std::min(r.first, x0);
                r.last = x1;
            }
        }
        if (r.first <= r.last) {
            xMin = std::min(xMin, r.first + originX);
            xMax = std::max(xMax, r.last + originX);
            yMin = std::min(yMin, by);
            yMax = std::max(yMax, by);
        }
    }
    s->sweepXMin = xMin;
    s->sweepXMax = xMax;
    s->sweepYMin = yMin;
    s->sweepYMax = yMax;
}

void Sweep(TRasterState* s, bool erase, int gammaRow) {
    RecordCell(s);
    s->cellValid = false;
    if (s->minRow > s->maxRow)
        return;
    TSweepTarget t;
    t.req = s->request;
    t.gamma = GammaRow(gammaRow);
    t.byTrunc = GammaByTrunc(gammaRow);
    // The bitmap's width in pixels: pitch x 8 in 1-bit mode.
    const std::int32_t pixels = s->oneBit ? t.req->pitch * 8 : t.req->width;
    t.width = pixels - t.req->originX;
    t.last = pixels - 1;
    t.bold = s->boldExtra;
    t.erase = erase;
    t.flags = erase ? std::uint32_t(kSpanErase) : 0u;
    if (s->sizeThreshold)
        t.flags |= kSpanSizeThreshold;
    std::int32_t firstRow = s->minRow, lastRow = s->maxRow, c0 = 0, c1 = -1;
    if (s->scratch->active && !GridUsed(s, &firstRow, &lastRow, &c0, &c1))
        firstRow = lastRow + 1; // no cell on the bitmap
    if (s->writer == GraySpan && t.flags == 0 && t.bold == 0 && s->scratch->active)
        SweepGridPlainGray(s, t, firstRow, lastRow);
    else if (s->writer == GraySpan && t.flags == 0)
        SweepRows<true>(s, t, firstRow, lastRow);
    else
        SweepRows<false>(s, t, firstRow, lastRow);
    ConvReset(s, true);
}

// ---- span writers ----------------------------------------------------------

void GraySpan(TRasterState* s, std::int32_t y, std::int32_t x0, std::int32_t x1,
              std::uint32_t value) {
    std::uint8_t* p = s->request->bits + std::size_t(y) * s->request->pitch;
    const std::uint8_t v = std::uint8_t(value & 0xFF);
    const std::uint32_t flags = value & (kSpanErase | kSpanSizeThreshold);
    if (flags == kSpanSizeThreshold) {
        std::memset(p + x0, v, std::size_t(x1 - x0 + 1));
    } else if (flags == kSpanErase) {
        for (std::int32_t x = x0; x <= x1; ++x)
            p[x] = std::min(p[x], v);
    } else {
        for (std::int32_t x = x0; x <= x1; ++x)
            p[x] = std::max(p[x], v);
    }
}

int MonoThreshold(const TRasterState* s, std::uint32_t value) {
    if (!(value & kSpanSizeThreshold))
        return 127;
    const std::int32_t size = s->thresholdSize;
    if (size <= 8)
        return 35;
    if (size <= 12)
        return 63;
    if (size <= 16)
        return 69;
    if (size == 17)
        return 95;
    return 127;
}

void MonoSpan(TRasterState* s, std::int32_t y, std::int32_t x0, std::int32_t x1,
              std::uint32_t value) {
    const std::int32_t level = std::int32_t(value & 0xFF);
    if (level <= MonoThreshold(s, value))
        return;
    std::uint8_t* p = s->request->bits + std::size_t(y) * s->request->pitch;
    const std::int32_t b0 = x0 >> 3, b1 = x1 >> 3;
    const std::uint8_t left = std::uint8_t(0xFF >> (x0 & 7));
    const std::uint8_t right = std::uint8_t(0xFF << (7 - (x1 & 7)));
    if (b0 == b1) {
        p[b0] |= std::uint8_t(left & right);
        return;
    }
    p[b0] |= left;
    for (std::int32_t b = b0 + 1; b < b1; ++b)
        p[b] = 0xFF;
    p[b1] |= right;
}

// ---- shapes ----------------------------------------------------------------

// Adds one closed contour of on-curve points and quadratic control points.
int AddContour(TRasterState* s, const std::int32_t* xs, const std::int32_t* ys,
               const std::uint8_t* kinds, int n) {
    if (n <= 0)
        return 0;
    // Start on an on-curve point: the first, else the last, else the midpoint
    // of the first two control points.
    int start = 0;
    std::int32_t sx = xs[0], sy = ys[0];
    if (kinds[0] != kPointOn) {
        if (kinds[n - 1] == kPointOn) {
            start = n - 1;
            sx = xs[n - 1];
            sy = ys[n - 1];
        } else {
            sx = std::int32_t((std::int64_t(xs[0]) + xs[n - 1] + 1) >> 1);
            sy = std::int32_t((std::int64_t(ys[0]) + ys[n - 1] + 1) >> 1);
            start = -1;
        }
    }
    MoveTo(s, sx, sy);
    TLineBuffer lines(s);
    bool haveControl = false;
    std::int32_t cx = 0, cy = 0;
    // The points after the start in turn, then the start again, which closes
    // the contour (a start on the curve is not taken twice).
    const int steps = start >= 0 ? n - 1 : n;
    for (int k = 0, i = start < 0 ? 0 : (start + 1) % n; k <= steps;
         ++k, i = i + 1 == n ? 0 : i + 1) {
        const bool close = k == steps;
        const std::int32_t px = close ? sx : xs[i], py = close ? sy : ys[i];
        const bool on = close || kinds[i] == kPointOn;
        if (!on && !haveControl) {
            cx = px;
            cy = py;
            haveControl = true;
            continue;
        }
        // A line or curve to the point, or a curve to the midpoint between two
        // control points.
        std::int32_t tx = px, ty = py;
        if (!on) {
            tx = std::int32_t((std::int64_t(cx) + px + 1) >> 1);
            ty = std::int32_t((std::int64_t(cy) + py + 1) >> 1);
        }
        if (haveControl) {
            const int result = ConicTo(lines, cx, cy, tx, ty);
            if (result < 0)
                return result;
        } else if (!lines.Add(tx, ty)) {
            return -1;
        }
        cx = px;
        cy = py;
        haveControl = !on;
    }
    return lines.Draw() ? 0 : -1;
}

int RenderOutline(TRasterState* s, TRenderRequest* req) {
    const TGlyphOutline* o = req->outline;
    const int points = std::min<int>(o->pointCount, kOutlineMaxPoints);
    const int contours = std::min<int>(o->contourCount, kOutlineMaxContours);
    std::int32_t xs[kOutlineMaxPoints], ys[kOutlineMaxPoints];
    const std::int32_t clampX = req->xSize * ONE_PIXEL - 176, clampY = req->ySize * ONE_PIXEL - 176;
    int result = 0;
    int begin = 0;
    bool pending = false;
    for (int c = 0; c < contours; ++c) {
        const int end = o->contourEnd[c];
        if (end < begin || end >= points)
            break;
        const std::uint8_t flags = o->contourFlags[c];
        if (!(flags & kContourHidden)) {
            const int n = end - begin + 1;
            if (req->edgeClamp == 0) {
                result = AddContour(s, o->x + begin, o->y + begin, o->kind + begin, n);
            } else {
                for (int i = 0; i < n; ++i) {
                    xs[i] = o->x[begin + i];
                    ys[i] = o->y[begin + i];
                    if (req->edgeClamp & kClampX)
                        xs[i] = std::min(xs[i], clampX);
                    if (req->edgeClamp & kClampY)
                        ys[i] = std::min(ys[i], clampY);
                }
                result = AddContour(s, xs, ys, o->kind + begin, n);
            }
            pending = true;
        }
        if (flags & kContourLast) {
            Sweep(s, (flags & kContourErase) != 0, req->gammaRow);
            pending = false;
        }
        begin = end + 1;
    }
    if (pending)
        Sweep(s, false, req->gammaRow);
    return result;
}

// Points of compact parts in 1/256 pixel: (origin + em position) x pixel size. The origin
// (offset words) and the size (a substituted size) come from the font: the product is taken in
// 64 bits and held to +-2^29, far off any bitmap, so that what is done with a point (shear, pens,
// line steps) stays in 32 bits.
std::int32_t HoldPartPoint(std::int64_t v) {
    constexpr std::int64_t kLimit = std::int64_t(1) << 29;
    return std::int32_t(std::clamp(v, -kLimit, kLimit));
}
std::int32_t PartCoordinate(std::int32_t origin, std::int32_t b, std::int32_t size) {
    return HoldPartPoint((std::int64_t(origin) + b) * size);
}

std::int32_t ShearX(const TRasterState* s, std::int32_t x, std::int32_t y) {
    // About the baseline: the em box's bottom edge.
    const std::int32_t yb = y - s->boxY * ONE_PIXEL;
    const std::int32_t m[4] = {FIX10_ONE, OBLIQUE_SHEAR, 0, FIX10_ONE};
    std::int32_t nx = x, ny = yb;
    FixTransform10Wide(&nx, &ny, m);
    return std::max(nx, 0);
}

// A compact filled part: the segments make one polygon.
int RenderFilledPart(TRasterState* s, TRenderRequest* req) {
    const std::uint8_t* p = req->part;
    if (p == nullptr || req->partLength < 1)
        return 0;
    const int n = std::min<int>(p[0], (req->partLength - 1) / 6);
    int needed = n > 0 ? 1 : 0; // the last segment's end
    for (int i = 0; i < n; ++i)
        needed += (p[1 + 6 * i + 2] == 0 && p[1 + 6 * i + 3] == 255) ? 1 : 2;
    if (needed > 253)
        return -30;
    std::int32_t xs[256], ys[256];
    std::uint8_t kinds[256];
    int count = 0;
    auto place = [&](int bx, int by, std::uint8_t kind) {
        xs[count] = PartCoordinate(req->partOriginX, bx, req->xSize);
        ys[count] = PartCoordinate(req->partOriginY, by, req->ySize);
        kinds[count++] = kind;
    };
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* seg = p + 1 + 6 * i;
        place(seg[0], seg[1], kPointOn);
        if (!(seg[2] == 0 && seg[3] == 255))
            place(seg[2], seg[3], kPointControl);
        if (i == n - 1)
            place(seg[4], seg[5], kPointOn);
    }
    if (s->oneBit) {
        if (!s->partFractionSet && count > 0) {
            s->partFractionX = FRACT(xs[0]);
            s->partFractionY = FRACT(ys[0]);
            s->partFractionSet = true;
        }
        for (int i = 0; i < count; ++i) {
            xs[i] = std::max(xs[i] - s->partFractionX, 0);
            ys[i] = std::max(ys[i] - s->partFractionY, 0);
        }
        s->sizeThreshold = true;
        s->thresholdSize = req->ySize;
    }
    if (req->flags & kReqOblique) {
        for (int i = 0; i < count; ++i)
            xs[i] = ShearX(s, xs[i], ys[i]);
    }
    const int result = AddContour(s, xs, ys, kinds, count);
    Sweep(s, false, req->gammaRow);
    return result;
}

// Stroke-end pull of an end point towards the centre of its pixel.
std::int32_t EndPull(std::int32_t v, std::int32_t pen1, std::int32_t m) {
    std::int32_t p = 0;
    if (pen1 > 128) {
        p = (pen1 - 128) % 256;
        if (p > 128)
            p = 256 - p;
    }
    const std::int32_t centre = (v & ~(ONE_PIXEL - 1)) + ONE_PIXEL / 2;
    std::int32_t dist = centre - v;
    if (dist > 0)
        dist = std::max(dist - p, 0);
    else
        dist = std::min(dist + p, 0);
    return v + dist * m / 256;
}

// Adds and sweeps one closed polygon of an open stroke.
int StrokePolygon(TRasterState* s, TRenderRequest* req, TPoint* pts, std::uint8_t* kinds, int n) {
    std::int32_t xs[8], ys[8];
    for (int i = 0; i < n; ++i) {
        if (req->flags & kReqOblique)
            pts[i].x = ShearX(s, pts[i].x, pts[i].y);
        xs[i] = pts[i].x;
        ys[i] = pts[i].y;
    }
    const int result = AddContour(s, xs, ys, kinds, n);
    Sweep(s, false, req->gammaRow);
    return result;
}

// Open strokes in 1-bit mode: each segment becomes a path of whole pixels stamped with a pen
// of the stroke's width, through the glyph's stroke hints when it has them.
int RenderDirectStrokes(TRenderRequest* req) {
    static_assert(sizeof(TStrokeSegment) == 6, "a part's segments are read in place");
    const std::uint8_t* p = req->part;
    if (p == nullptr || req->partLength < 1)
        return 0;
    TPartDraw draw;
    draw.bits = req->bits;
    draw.pitch = req->pitch;
    draw.width = req->width;
    draw.rows = req->rows;
    draw.xSize = req->xSize;
    draw.ySize = req->ySize;
    draw.originX = req->partOriginX;
    draw.originY = req->partOriginY;
    draw.cellX = req->originX;
    draw.cellY = req->originY;
    draw.segments = reinterpret_cast<const TStrokeSegment*>(p + 1);
    draw.count = std::min<int>(p[0], (req->partLength - 1) / 6);
    draw.advance = req->advance;
    draw.ascent = req->ascent;
    draw.flags = req->flags & (kDrawOblique | kDrawFaceTransform | kDrawCellBox);
    std::memcpy(draw.transform, req->faceTransform, sizeof draw.transform);
    std::memcpy(draw.cellBox, req->cellBox, sizeof draw.cellBox);
    // The request carries half stroke widths; the pen is the whole width.
    for (int k = 0; k < 3; ++k)
        draw.pens[k] = req->pens[k] * 2;
    draw.adjustX = req->adjustX;
    draw.adjustY = req->adjustY;
    DrawPartStrokes(&draw, req->hints, req->partNumber);
    if (req->inkWanted && draw.inkLeft <= draw.inkRight) {
        req->inkXMin = std::int16_t(std::min<std::int32_t>(req->inkXMin, draw.inkLeft));
        req->inkXMax = std::int16_t(std::max<std::int32_t>(req->inkXMax, draw.inkRight));
        req->inkYMin = std::int16_t(std::min<std::int32_t>(req->inkYMin, draw.inkTop));
        req->inkYMax = std::int16_t(std::max<std::int32_t>(req->inkYMax, draw.inkBottom));
    }
    return 0;
}

// Open strokes: each segment becomes a closed polygon of the stroke's width.
int RenderOpenStrokes(TRasterState* s, TRenderRequest* req) {
    const std::uint8_t* p = req->part;
    if (p == nullptr || req->partLength < 1)
        return 0;
    const int n = std::min<int>(p[0], (req->partLength - 1) / 6);
    std::int32_t pen1 = req->pens[0], pen2 = req->pens[1], pen3 = req->pens[2];
    if (s->boldExtra != 0) {
        pen2 = std::int32_t((std::int64_t(pen2) * 0x2AAAAAAB) >> 29);
        pen3 = std::int32_t((std::int64_t(pen3) * 0x2AAAAAAB) >> 29);
    }
    const bool caps = !(req->flags & kReqNoCaps);
    const bool endStyle = (req->flags & kReqEndStyleMask) != 0;
    int adjust = 0;
    auto adjusted = [&](int b, bool isX) {
        const std::int8_t* stream = isX ? req->adjustX : req->adjustY;
        if (stream == nullptr || (req->flags & kReqOblique))
            return b * 256;
        const std::int32_t size = isX ? req->xSize : req->ySize;
        const std::int32_t a = stream[adjust & 255];
        const std::int32_t em = size > 0 ? (a * 256 + (a > 0 ? size - 1 : 0)) / size : 0;
        return (b + em) * 256;
    };
    auto toDevice = [&](std::int32_t em256, bool isX) {
        const std::int32_t origin = isX ? req->partOriginX : req->partOriginY;
        const std::int32_t size = isX ? req->xSize : req->ySize;
        return HoldPartPoint((std::int64_t(origin) * 256 + em256) * size / 256);
    };
    int result = 0;
    bool havePrev = false;
    TPoint prevEnd{0, 0}, prevL{0, 0}, prevR{0, 0};
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* seg = p + 1 + 6 * i;
        const bool firstSeg = i == 0, lastSeg = i == n - 1;
        if (n > 1 && seg[0] == seg[4] && seg[1] == seg[5])
            continue;
        bool curve = !(seg[2] == 0 && seg[3] == 255);
        if (curve &&
            ((seg[2] == seg[0] && seg[3] == seg[1]) || (seg[2] == seg[4] && seg[3] == seg[5])))
            curve = false;
        TPoint a, c{0, 0}, b;
        a.x = toDevice(adjusted(seg[0], true), true);
        a.y = toDevice(adjusted(seg[1], false), false);
        ++adjust;
        if (curve) {
            c.x = toDevice(adjusted(seg[2], true), true);
            c.y = toDevice(adjusted(seg[3], false), false);
            ++adjust;
        }
        b.x = toDevice(adjusted(seg[4], true), true);
        b.y = toDevice(adjusted(seg[5], false), false);
        ++adjust;
        if (endStyle && firstSeg) {
            a.x = EndPull(a.x, pen1, req->endParameter);
            a.y = EndPull(a.y, pen1, req->endParameter);
        }
        if (endStyle && lastSeg) {
            b.x = EndPull(b.x, pen1, req->endParameter);
            b.y = EndPull(b.y, pen1, req->endParameter);
        }
        // Unit normal scaled to a pen: (-dy, dx) / length x pen.
        auto normal = [](TPoint from, TPoint to, std::int32_t pen) {
            const std::int64_t dx = to.x - from.x, dy = to.y - from.y;
            const std::uint32_t len =
                IntSqrt(std::uint32_t(std::min<std::int64_t>(dx * dx + dy * dy, 0xFFFFFFFFll)));
            if (len == 0)
                return TPoint{0, 0};
            return TPoint{std::int32_t(-dy * pen / len), std::int32_t(dx * pen / len)};
        };
        TPoint pts[8];
        std::uint8_t kinds[8];
        TPoint startL, startR, endL, endR;
        if (!curve) {
            TPoint nrm, dir{0, 0};
            if (a.y == b.y) {
                nrm = {0, b.x >= a.x ? pen1 : -pen1};
                if (caps)
                    dir = {b.x >= a.x ? pen2 : -pen2, 0};
            } else if (a.x == b.x) {
                nrm = {b.y >= a.y ? -pen2 : pen2, 0};
                if (caps)
                    dir = {0, b.y >= a.y ? pen1 : -pen1};
            } else {
                nrm = normal(a, b, pen3);
                if (caps)
                    dir = {nrm.y / 2, -nrm.x / 2};
            }
            TPoint a2 = a, b2 = b;
            if (firstSeg)
                a2 = {a.x - dir.x, a.y - dir.y};
            if (lastSeg)
                b2 = {b.x + dir.x, b.y + dir.y};
            startL = {a2.x + nrm.x, a2.y + nrm.y};
            startR = {a2.x - nrm.x, a2.y - nrm.y};
            endL = {b2.x + nrm.x, b2.y + nrm.y};
            endR = {b2.x - nrm.x, b2.y - nrm.y};
        } else {
            const TPoint n0 = normal(a, c, pen3), n2 = normal(c, b, pen3);
            startL = {a.x + n0.x, a.y + n0.y};
            startR = {a.x - n0.x, a.y - n0.y};
            endL = {b.x + n2.x, b.y + n2.y};
            endR = {b.x - n2.x, b.y - n2.y};
        }
        if (havePrev && prevEnd.x == a.x && prevEnd.y == a.y) {
            const std::int32_t limX = 5 * req->xSize, limY = 5 * req->ySize;
            if (std::abs(startL.x - prevL.x) <= limX && std::abs(startL.y - prevL.y) <= limY &&
                std::abs(startR.x - prevR.x) <= limX && std::abs(startR.y - prevR.y) <= limY) {
                startL = prevL;
                startR = prevR;
            }
        }
        int count = 0;
        if (!curve) {
            pts[0] = startL, pts[1] = endL, pts[2] = endR, pts[3] = startR;
            count = 4;
            std::fill(kinds, kinds + 4, kPointOn);
        } else {
            // Offset curves pass through the middle offset perpendicular to the
            // chord between the midpoints of the two control legs.
            const TPoint m1{(a.x + c.x) / 2, (a.y + c.y) / 2}, m2{(c.x + b.x) / 2, (c.y + b.y) / 2};
            const TPoint nm = normal(m1, m2, pen3);
            const TPoint mid{(m1.x + m2.x) / 2, (m1.y + m2.y) / 2};
            const TPoint midL{mid.x + nm.x, mid.y + nm.y}, midR{mid.x - nm.x, mid.y - nm.y};
            const TPoint cL{(4 * midL.x - startL.x - endL.x + 1) >> 1,
                            (4 * midL.y - startL.y - endL.y + 1) >> 1};
            const TPoint cR{(4 * midR.x - startR.x - endR.x + 1) >> 1,
                            (4 * midR.y - startR.y - endR.y + 1) >> 1};
            pts[0] = startL, pts[1] = cL, pts[2] = endL, pts[3] = endR, pts[4] = cR,
            pts[5] = startR;
            kinds[0] = kPointOn, kinds[1] = kPointControl, kinds[2] = kPointOn;
            kinds[3] = kPointOn, kinds[4] = kPointControl, kinds[5] = kPointOn;
            count = 6;
        }
        prevEnd = b;
        prevL = endL;
        prevR = endR;
        havePrev = true;
        result = StrokePolygon(s, req, pts, kinds, count);
    }
    return result;
}

// ---- renderer table --------------------------------------------------------

int InitCommon(TRasterState** state, TPoolHeader* pool, bool oneBit) {
    // A second init gives the first one's region back first.
    if (*state != nullptr)
        PoolGiveBack(pool, (*state)->mark);
    TPoolMark mark;
    const std::uint32_t need = std::uint32_t(sizeof(TRasterState)) + kStrokeAreaSize + 4;
    void* area = PoolBorrow(pool, need, &mark);
    if (area == nullptr) {
        *state = nullptr;
        return -1;
    }
    // The state holds pointers: start it on a multiple of 8.
    if (reinterpret_cast<std::uintptr_t>(area) % 8 != 0)
        area = static_cast<std::uint8_t*>(area) + 4;
    auto* s = static_cast<TRasterState*>(area);
    std::memset(s, 0, sizeof(TRasterState));
    s->pool = pool;
    s->mark = mark;
    s->oneBit = oneBit;
    s->writer = oneBit ? MonoSpan : GraySpan;
    s->strokeArea = static_cast<std::uint8_t*>(area) + sizeof(TRasterState);
    s->scratch = ThreadScratch();
    for (int r = 0; r < kRasterRows; ++r)
        s->rowHead[r] = -1;
    s->minRow = INT_MAX;
    s->maxRow = INT_MIN;
    *state = s;
    return 0;
}

int InitGray(TRasterState** state, TPoolHeader* pool) {
    return InitCommon(state, pool, false);
}
int InitMono(TRasterState** state, TPoolHeader* pool) {
    return InitCommon(state, pool, true);
}

int SetSize(TRasterState* s, std::int32_t cellSize) {
    s->scratch = ThreadScratch(); // the state may move between threads between calls
    s->cellSize = cellSize;
    // The converter now works in the pool's free space; finishing a run of parts checks that
    // room for the cell size is still there.
    s->pendingReuse = true;
    ConvAttach(s);
    ConvReset(s);
    return 0;
}

int SetBox(TRasterState* s, std::int32_t xSize, std::int32_t ySize, std::int32_t boldExtra88) {
    s->boxX = xSize;
    s->boxY = ySize;
    s->boldExtra = TRUNC(boldExtra88); // 8.8 pixels to whole pixels
    return 0;
}

int Render(TRasterState* s, TRenderRequest* req) {
    if (s == nullptr || req == nullptr || req->bits == nullptr)
        return 0;
    s->request = req;
    s->scratch = ThreadScratch();
    ConvAttach(s);
    ConvReset(s);
    GridOpen(s);
    s->sweepXMin = s->sweepYMin = INT_MAX;
    s->sweepXMax = s->sweepYMax = INT_MIN;
    // In 1-bit mode the sub-pixel offsets of compact filled parts are the glyph's: the fractions
    // of its first part's start point, whatever that part draws, taken once per glyph.
    if (s->oneBit && req->glyphStart && !(req->flags & kReqOutline)) {
        s->partFractionSet = false;
        const std::uint8_t* p = req->part;
        if (p != nullptr && req->partLength >= 7 && p[0] > 0) {
            s->partFractionX = FRACT(PartCoordinate(req->partOriginX, p[1], req->xSize));
            s->partFractionY = FRACT(PartCoordinate(req->partOriginY, p[2], req->ySize));
            s->partFractionSet = true;
        }
    }
    int result;
    if (req->flags & kReqOutline) {
        result = req->outline != nullptr ? RenderOutline(s, req) : 0;
    } else if (req->flags & kReqFilled) {
        result = RenderFilledPart(s, req);
    } else if (s->oneBit) {
        result = RenderDirectStrokes(req);
    } else {
        result = RenderOpenStrokes(s, req);
    }
    ConvReset(s);
    s->scratch->active = false;
    s->scratch->leanX1 = 0;
    if (req->inkWanted && s->sweepXMin <= s->sweepXMax) {
        req->inkXMin = std::int16_t(std::min<std::int32_t>(req->inkXMin, s->sweepXMin));
        req->inkXMax = std::int16_t(std::max<std::int32_t>(req->inkXMax, s->sweepXMax));
        req->inkYMin = std::int16_t(std::min<std::int32_t>(req->inkYMin, s->sweepYMin));
        req->inkYMax = std::int16_t(std::max<std::int32_t>(req->inkYMax, s->sweepYMax));
    }
    return result;
}

int Finish(TRasterState* s) {
    if (s == nullptr)
        return 0;
    if (s->request != nullptr) {
        TRenderRequest* req = s->request;
        req->inkXMin = req->inkYMin = 0x7FFF;
        req->inkXMax = req->inkYMax = 0;
    }
    s->partFractionSet = false;
    if (s->pendingReuse) {
        const std::uint64_t need = 2ull * std::uint64_t(s->cellSize) * std::uint64_t(s->cellSize);
        if (s->pool->free <= need)
            return -1;
        s->reuse = {s->pool->next, s->pool->free};
        s->pendingReuse = false;
    }
    return 0;
}

} // namespace

const TRendererTable kGrayRenderer = {InitGray, SetSize, SetBox, Render, Finish};
const TRendererTable kMonoRenderer = {InitMono, SetSize, SetBox, Render, Finish};

const std::uint8_t* GammaRow(int row) {
    return Gamma().rows[GammaRowIndex(row)];
}

std::uint32_t IntSqrt(std::uint32_t a) {
    // Bit by bit from the highest useful bit down.
    int top = 7;
    for (int b = 15; b > 7; --b) {
        if (a >= (1u << (2 * b))) {
            top = b;
            break;
        }
    }
    std::uint32_t r = 0;
    for (int b = top; b >= 0; --b) {
        const std::uint32_t t = r | (1u << b);
        if (std::uint64_t(t) * t <= a)
            r = t;
    }
    return r;
}

std::uint64_t IntSqrt64(std::uint64_t a) {
    // Bit by bit from the root's highest bit down: at most 32 steps.
    std::uint64_t r = 0;
    for (int b = (std::bit_width(a) - 1) / 2; b >= 0; --b) {
        const std::uint64_t t = r | (std::uint64_t(1) << b);
        if (t * t <= a)
            r = t;
    }
    return r;
}
