// The compiled-in pictures the effects draw from: the half-range rule of sky and water (their sum
// must never carry between channels) and the figures' paper.
#include <gtest/gtest.h>

#include "effects/figure.h"
#include "effects/pictures.h"

TEST(Pictures, SkyAndWaterStayWithinHalfRange) {
  for (const pixel* picture : {skyData, waterData}) {
    for (int i = 0; i < kSkyWidth * kSkyHeight; i++) {
      pixel p = picture[i];
      ASSERT_LE(p >> 11, 15) << i;
      ASSERT_LE((p >> 5) & 63, 31) << i;
      ASSERT_LE(p & 31, 15) << i;
    }
  }
}

TEST(Pictures, FiguresAreMostlyPaper) {
  for (int k = 0; k < 8; k++) {
    const FigureImage& f = Fig[k];
    ASSERT_EQ(f.height, 200);
    int paper = 0;
    for (int i = 0; i < f.width * f.height; i++) paper += f.data[i] >= 254;
    EXPECT_GT(paper, f.width * f.height / 2) << "figure " << k + 1;
  }
}
