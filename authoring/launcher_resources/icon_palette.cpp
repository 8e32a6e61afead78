/*
 * Builds colour tables for palette icon images. FitPalette reserves black for entry 0 and keeps
 * the picture's distinct colours as they are when they fit. Otherwise it splits the pixels by
 * median cut into count-1 boxes, then settles the entries with up to eight rounds of
 * nearest-colour averaging. ColourDistance's weights (2, 4 and 3 for red, green and blue) decide
 * NearestIndex, PaletteError and with them every choice here. BestPalette compares a fitted
 * 16-entry table with the standard one and returns whichever lies closer to the pixels.
 */
#include "icon_palette.h"

#include <algorithm>

namespace launcher_resources {
namespace {

constexpr int kRefinementRounds = 8;

// A run [begin, end) of the pixel list that MedianCut sorts in place; the boxes never overlap and
// together cover the whole list.
struct Box {
  size_t begin;
  size_t end;  // into the shared pixel list

  size_t Count() const { return end - begin; }
};

int Channel(const Rgb& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

// The channel along which the box's colours spread most, and that spread.
int WidestAxis(const std::vector<Rgb>& pixels, const Box& box, int* spread) {
  int low[3] = {255, 255, 255};
  int high[3] = {0, 0, 0};
  for (size_t i = box.begin; i < box.end; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], Channel(pixels[i], axis));
      high[axis] = std::max(high[axis], Channel(pixels[i], axis));
    }
  }
  // Ties keep green, since only a strictly wider red or blue spread replaces it: spreads of r=40,
  // g=40, b=10 choose green.
  int best = 1;  // green first: the eye tells its steps apart best
  for (int axis : {0, 2}) {
    if (high[axis] - low[axis] > high[best] - low[best]) best = axis;
  }
  *spread = high[best] - low[best];
  return best;
}

// Rounds to nearest: values 1 and 2 give (3 + 1) / 2 = 2. The range must not be empty; each box
// MedianCut makes holds at least one pixel, since only boxes of two or more are split.
Rgb Mean(const std::vector<Rgb>& pixels, size_t begin, size_t end) {
  uint64_t sum[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    sum[0] += pixels[i].r;
    sum[1] += pixels[i].g;
    sum[2] += pixels[i].b;
  }
  uint64_t n = end - begin;
  return {static_cast<uint8_t>((sum[0] + n / 2) / n), static_cast<uint8_t>((sum[1] + n / 2) / n),
          static_cast<uint8_t>((sum[2] + n / 2) / n)};
}

// Splits the box that holds the most pixels times spread, at its median.
std::vector<Rgb> MedianCut(std::vector<Rgb> pixels, size_t count) {
  // Weighing spread by pixel count favours large, varied boxes; a box of one pixel or one colour
  // is never chosen, and when none is left the loop stops with fewer than `count` boxes.
  std::vector<Box> boxes = {{0, pixels.size()}};
  while (boxes.size() < count) {
    size_t chosen = boxes.size();
    uint64_t chosenWeight = 0;
    int chosenAxis = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      int spread = 0;
      int axis = WidestAxis(pixels, boxes[i], &spread);
      uint64_t weight = static_cast<uint64_t>(spread) * boxes[i].Count();
      if (spread > 0 && boxes[i].Count() > 1 && weight > chosenWeight) {
        chosen = i;
        chosenWeight = weight;
        chosenAxis = axis;
      }
    }
    if (chosen == boxes.size()) break;
    Box box = boxes[chosen];
    auto first = pixels.begin() + static_cast<ptrdiff_t>(box.begin);
    auto last = pixels.begin() + static_cast<ptrdiff_t>(box.end);
    // After sorting on the widest channel, the middle index parts the box into lower and upper
    // values of that channel; e.g. a box of 5 pixels splits into 2 and 3.
    std::sort(first, last, [&](const Rgb& a, const Rgb& b) { return Channel(a, chosenAxis) < Channel(b, chosenAxis); });
    size_t middle = box.begin + box.Count() / 2;
    // The first half keeps the chosen index and the second is appended, so palette order follows
    // the order of the splits.
    boxes[chosen] = {box.begin, middle};
    boxes.push_back({middle, box.end});
  }
  std::vector<Rgb> palette;
  for (const Box& box : boxes) palette.push_back(Mean(pixels, box.begin, box.end));
  return palette;
}

// Moves every entry but the fixed first one to the mean of the colours
// nearest to it.
void Refine(const std::vector<Rgb>& colours, std::vector<Rgb>* palette) {
  // Each round assigns every colour to its nearest entry, entry 0 included, so black pixels stay
  // with black. It then moves entries 1 onward to their rounded means and stops early once no
  // entry changes; an entry no colour chose keeps its place.
  for (int round = 0; round < kRefinementRounds; ++round) {
    // Four counters per entry: red, green and blue sums, then the pixel count.
    std::vector<uint64_t> sums(palette->size() * 4, 0);
    for (const Rgb& c : colours) {
      size_t i = NearestIndex(*palette, c);
      sums[4 * i] += c.r;
      sums[4 * i + 1] += c.g;
      sums[4 * i + 2] += c.b;
      sums[4 * i + 3] += 1;
    }
    bool moved = false;
    for (size_t i = 1; i < palette->size(); ++i) {
      uint64_t n = sums[4 * i + 3];
      if (n == 0) continue;
      Rgb mean = {static_cast<uint8_t>((sums[4 * i] + n / 2) / n), static_cast<uint8_t>((sums[4 * i + 1] + n / 2) / n),
                  static_cast<uint8_t>((sums[4 * i + 2] + n / 2) / n)};
      moved |= !(mean == (*palette)[i]);
      (*palette)[i] = mean;
    }
    if (!moved) return;
  }
}

}  // namespace

// The largest result is 9 × 255² = 585225, well inside uint32_t.
uint32_t ColourDistance(Rgb a, Rgb b) {
  int dr = a.r - b.r;
  int dg = a.g - b.g;
  int db = a.b - b.b;
  return static_cast<uint32_t>(2 * dr * dr + 4 * dg * dg + 3 * db * db);
}

// Ties go to the lowest index, since only a strictly smaller distance replaces the best.
size_t NearestIndex(const std::vector<Rgb>& palette, Rgb colour) {
  size_t best = 0;
  uint32_t bestDistance = UINT32_MAX;
  for (size_t i = 0; i < palette.size(); ++i) {
    uint32_t d = ColourDistance(palette[i], colour);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

uint64_t PaletteError(const std::vector<Rgb>& palette, const std::vector<Rgb>& colours) {
  uint64_t error = 0;
  for (const Rgb& c : colours) error += ColourDistance(palette[NearestIndex(palette, c)], c);
  return error;
}

std::vector<Rgb> FitPalette(const std::vector<Rgb>& colours, size_t count) {
  std::vector<Rgb> palette = {kTransparentColour};
  // With `count` 0 or 1, or no colours, the table is all black with max(count, 1) entries, so a
  // `count` of 0 still yields one entry.
  if (count <= 1 || colours.empty()) {
    palette.resize(std::max<size_t>(count, 1), kTransparentColour);
    return palette;
  }
  std::vector<Rgb> distinct = colours;
  // Sorting on the packed 24-bit value brings equal colours together for std::unique; black is
  // then dropped, as entry 0 already holds it.
  std::sort(distinct.begin(), distinct.end(),
            [](const Rgb& a, const Rgb& b) { return (a.r << 16 | a.g << 8 | a.b) < (b.r << 16 | b.g << 8 | b.b); });
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  distinct.erase(std::remove(distinct.begin(), distinct.end(), kTransparentColour), distinct.end());
  // `count` is at least 2 here, so count - 1 cannot wrap. E.g. count 16 with 10 distinct non-black
  // colours: black, the 10 in sorted order, then 5 black entries from the resize.
  if (distinct.size() <= count - 1) {
    palette.insert(palette.end(), distinct.begin(), distinct.end());
  } else {
    // Median cut is given every pixel, repeats and black included, so colours covering more pixels
    // win more boxes.
    std::vector<Rgb> cut = MedianCut(colours, count - 1);
    palette.insert(palette.end(), cut.begin(), cut.end());
    Refine(colours, &palette);
  }
  palette.resize(count, kTransparentColour);
  return palette;
}

const std::vector<Rgb>& StandardSixteenColours() {
  static const std::vector<Rgb> kColours = {
      {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
      {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  return kColours;
}

std::vector<Rgb> BestPalette(const std::vector<Rgb>& colours, size_t count) {
  std::vector<Rgb> fitted = FitPalette(colours, count);
  // Only a 16-entry request is compared; on equal error the fitted table wins, since the standard
  // one must be strictly closer.
  if (count != StandardSixteenColours().size()) return fitted;
  const std::vector<Rgb>& standard = StandardSixteenColours();
  return PaletteError(standard, colours) < PaletteError(fitted, colours) ? standard : fitted;
}

}  // namespace launcher_resources
