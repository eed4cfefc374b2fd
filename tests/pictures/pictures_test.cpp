// The compiled-in pictures: their sizes, the half-range rule of sky and water, and the figures' ink
// and paper values.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "effects/pictures.h"

namespace {

// Each picture is generated to the last pixel of its declared size: an array that the generator left
// short would end in the zeros the compiler fills in (black on a card, the sky or the water, solid ink
// on a figure). The last row of every picture is drawn: nowhere black, and bare paper on a figure.
TEST(Pictures, HaveTheirExactSizes) {
  struct Picture {
    const char* name;
    const pixel* data;
    int width, height;
  };
  const Picture pictures[] = {{"title", titleData, 320, 200},
                              {"credits", creditsData, 320, 200},
                              {"sky", skyData, kSkyWidth, kSkyHeight},
                              {"water", waterData, kSkyWidth, kSkyHeight}};
  for (const Picture& p : pictures) {
    int black = 0;
    for (int x = 0; x < p.width; x++) black += p.data[(p.height - 1) * p.width + x] == 0;
    EXPECT_EQ(black, 0) << p.name;
  }
  const uint8_t* figures[] = {figure1Data, figure2Data, figure3Data, figure4Data,
                              figure5Data, figure6Data, figure7Data, figure8Data};
  const int widths[] = {77, 80, 78, 52, 80, 84, 186, 111};
  for (int i = 0; i < 8; i++) {
    int ink = 0;
    for (int x = 0; x < widths[i]; x++) ink += figures[i][(kFigureHeight - 1) * widths[i] + x] < 250;
    EXPECT_EQ(ink, 0) << "figure " << i + 1;
  }
}

TEST(Pictures, SkyAndWaterStayWithinHalfOfEachChannel) {
  for (const pixel* picture : {skyData, waterData}) {
    int over = 0;
    for (int i = 0; i < kSkyWidth * kSkyHeight; i++) {
      pixel p = picture[i];
      if ((p >> 11) > 15 || ((p >> 5) & 63) > 31 || (p & 31) > 15) over++;
    }
    EXPECT_EQ(over, 0) << (picture == skyData ? "sky" : "water");
  }
  // So a sky pixel plus a water pixel never carries between channels.
  for (int i = 0; i < kSkyWidth * kSkyHeight; i++) {
    int sum = skyData[i] + waterData[i];
    ASSERT_LE(sum >> 11, 30);
    ASSERT_LE((sum >> 5) & 63, 62);
    ASSERT_LE(sum & 31, 30);
  }
}

TEST(Pictures, CardsAndSkyAreDrawnNotFlat) {
  for (const pixel* picture : {titleData, creditsData}) {
    std::set<pixel> colours(picture, picture + kScreenPixels);
    EXPECT_GT(colours.size(), 200u);
  }
  std::set<pixel> sky(skyData, skyData + kSkyWidth * kSkyHeight);
  EXPECT_GT(sky.size(), 100u);
}

struct Figure {
  const uint8_t* data;
  int width;
};

TEST(Pictures, FiguresAreAntiAliasedInkOnMostlyBarePaper) {
  const Figure figures[] = {{figure1Data, 77}, {figure2Data, 80},  {figure3Data, 78},
                            {figure4Data, 52}, {figure5Data, 80},  {figure6Data, 84},
                            {figure7Data, 186}, {figure8Data, 111}};
  for (int f = 0; f < 8; f++) {
    const int n = figures[f].width * kFigureHeight;
    const uint8_t* d = figures[f].data;
    int paper = 0, ink = 0, between = 0;
    for (int i = 0; i < n; i++) {
      if (d[i] >= 254) paper++;
      else if (d[i] <= 40) ink++;
      else if (d[i] < 250) between++;
    }
    SCOPED_TRACE("figure " + std::to_string(f + 1));
    EXPECT_GT(paper, n / 2);       // most of the picture is paper at 254 or 255
    EXPECT_GT(ink, n / 50);        // with a real figure of dark ink on it
    EXPECT_GT(between, ink / 10);  // and soft edges between the two
    EXPECT_EQ(*std::max_element(d, d + n), 255);
    // The outermost rows and columns are bare paper: nothing is cut off at the picture's edge.
    const int w = figures[f].width;
    int edgeInk = 0;
    for (int y = 0; y < kFigureHeight; y++)
      for (int x = 0; x < w; x++) {
        bool edge = y == 0 || y == kFigureHeight - 1 || x == 0 || x == w - 1;
        if (edge && d[y * w + x] < 200) edgeInk++;
      }
    EXPECT_EQ(edgeInk, 0);
  }
}

}  // namespace
