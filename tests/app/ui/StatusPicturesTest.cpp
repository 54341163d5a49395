/*
 * Checks that StatusPictures makes kCount square pictures whose side follows the screen density,
 * each showing a modest, distinct shape, and null pictures for indices outside 0..kCount-1.
 */
#include <QImage>

#include "UiTestSupport.h"
#include "app/ui/StatusPictures.h"

using namespace nv;

namespace {

// Counts only pixels more than half opaque, so soft antialiased edges add little.
int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

TEST(StatusPicturesTest, SizeFollowsTheScreenDensity) {
    nv::test::EnsureApplication();
    const struct {
        int dpi;
        int size;
    } cases[] = {{96, 16}, {120, 20}, {144, 24}, {192, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const StatusPictures pictures(c.dpi);
        EXPECT_EQ(pictures.Size(), c.size);
        for (int i = 0; i < StatusPictures::kCount; ++i) {
            EXPECT_EQ(pictures.Picture(i).width(), c.size) << i;
            EXPECT_EQ(pictures.Picture(i).height(), c.size) << i;
        }
    }
}

TEST(StatusPicturesTest, EveryPictureShowsSomethingOfItsOwn) {
    nv::test::EnsureApplication();
    const StatusPictures pictures(144);
    std::vector<QImage> images;
    for (int i = 0; i < StatusPictures::kCount; ++i) {
        images.push_back(pictures.Picture(i).toImage().convertToFormat(QImage::Format_ARGB32));
        // Enough ink to be seen, and still a small picture rather than a filled square.
        EXPECT_GT(OpaquePixels(images.back()), 24 * 24 / 10) << i;
        // At 144 dpi a picture is 24 x 24 = 576 pixels; with integer division the bounds are 57
        // and 518, so 58 to 517 opaque pixels pass.
        EXPECT_LT(OpaquePixels(images.back()), 24 * 24 * 9 / 10) << i;
    }
    // Every pair is compared once; the images were all converted to ARGB32, so equality compares
    // pixels rather than storage formats.
    for (int i = 0; i < StatusPictures::kCount; ++i)
        for (int j = i + 1; j < StatusPictures::kCount; ++j)
            EXPECT_NE(images[i], images[j]) << i << " and " << j;
    // -1 and kCount sit just outside the valid range on either side.
    EXPECT_TRUE(pictures.Picture(-1).isNull());
    EXPECT_TRUE(pictures.Picture(StatusPictures::kCount).isNull());
}

}  // namespace
