// The wind particles: the seeds, the advected paths, the trail cut at an age, and the frame drawing.
#include "Quillfen/WeatherMaps/WindParticles.h"

#include "WeatherMapsTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quillfen;
using quillfen::testing::constantWindField;

namespace wind_particles_test {

const WindMapViewport tokyo{34.68, 36.68, 138.39, 141.15};

int paintedPixels(const QImage& image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return painted;
}

QImage frame(const WindParticlePreparation& preparation, const GFSWindField& field, double t)
{
    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawWindParticles(painter, 200, 150, preparation, field, tokyo, t);
    return image;
}

TEST(WindParticles, SeedsAndPreparationAreDeterministic)
{
    const auto seeds = windParticleSeeds(150);
    ASSERT_EQ(seeds.size(), 150u);
    EXPECT_EQ(seeds, windParticleSeeds(150));
    EXPECT_EQ(seeds, windParticleSeedTable());
    EXPECT_TRUE(windParticleSeeds(0).empty());
    EXPECT_TRUE(windParticleSeeds(-3).empty());
    for (const auto& seed : seeds) {
        EXPECT_GE(seed.position.x, 0);
        EXPECT_LE(seed.position.x, 1);
        EXPECT_GE(seed.phase, 0);
        EXPECT_LE(seed.phase, 1);
        EXPECT_GE(seed.lifetime, 2.4);
        EXPECT_LE(seed.lifetime, 5.2);
    }
    // Seeds are spread: not all in one half.
    const auto left = std::count_if(seeds.begin(), seeds.end(), [](const auto& s) { return s.position.x < 0.5; });
    EXPECT_GT(left, 40);
    EXPECT_LT(left, 110);

    GFSWindField field = constantWindField(30, 40, 130, 145, 61, 41, 8, 3);
    for (std::size_t i = 0; i < field.eastwardValues.size(); ++i) {
        field.eastwardValues[i] += static_cast<double>(i % 7);
    }
    const WindParticlePreparation first(field, tokyo);
    const WindParticlePreparation second(field, tokyo);
    ASSERT_EQ(first.trajectories.size(), 150u);
    EXPECT_EQ(first.trajectories, second.trajectories);
    EXPECT_DOUBLE_EQ(first.maximumSpeed, std::hypot(14.0, 3.0));
    for (std::size_t i = 0; i < 150; ++i) {
        EXPECT_EQ(first.trajectories[i].front(), seeds[i].position);
        EXPECT_LE(first.trajectories[i].size(), static_cast<std::size_t>(std::ceil(seeds[i].lifetime * 15)) + 1);
    }
    // An eastward wind moves particles east and a northward one up the square.
    const auto& path = first.trajectories[0];
    EXPECT_GT(path[1].x, path[0].x);
    EXPECT_LT(path[1].y, path[0].y);
    // Two views of the same field and viewport draw the same picture.
    EXPECT_EQ(frame(first, field, 100.5), frame(second, field, 100.5));
    EXPECT_GT(paintedPixels(frame(first, field, 100.5)), 100);
}

TEST(WindParticles, UnusableFieldsCalmFieldsAndLeavingTheSquare)
{
    // One row: nothing to sample, every path is its seed, nothing is drawn; the speed still counts.
    GFSWindField oneRow = constantWindField(30, 40, 130, 145, 5, 1, 6, 8);
    const WindParticlePreparation unusable(oneRow, tokyo);
    EXPECT_DOUBLE_EQ(unusable.maximumSpeed, 10);
    for (const auto& path : unusable.trajectories) {
        EXPECT_EQ(path.size(), 1u);
    }
    EXPECT_EQ(paintedPixels(frame(unusable, oneRow, 50)), 0);

    const GFSWindField calm = constantWindField(30, 40, 130, 145, 3, 3, 0, 0);
    EXPECT_DOUBLE_EQ(WindParticlePreparation(calm, tokyo).maximumSpeed, 4);

    // A field that covers only the western half: paths that reach its edge stop.
    const GFSWindField west = constantWindField(30, 40, 130, 139.77, 5, 5, 20, 0);
    const WindParticlePreparation half(west, tokyo);
    for (std::size_t i = 0; i < half.trajectories.size(); ++i) {
        const auto& path = half.trajectories[i];
        if (windParticleSeedTable()[i].position.x > 0.6) {
            EXPECT_EQ(path.size(), 1u);
        }
    }

    // A strong wind carries particles out of the square, where they keep their last step.
    const GFSWindField gale = constantWindField(20, 50, 120, 160, 5, 5, 60, 0);
    const WindParticlePreparation gone(gale, tokyo);
    bool sawExit = false;
    for (const auto& path : gone.trajectories) {
        for (std::size_t j = 2; j < path.size(); ++j) {
            if (path[j - 1].x > 1) {
                sawExit = true;
                EXPECT_NEAR(path[j].x - path[j - 1].x, path[j - 1].x - path[j - 2].x, 1e-12);
            }
        }
    }
    EXPECT_TRUE(sawExit);
}

TEST(WindParticles, TrailAgeAndTime)
{
    const std::vector<UnitPoint> path{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    // At age 2.5 steps: points at 0, 0.5 ... 2.5 steps, the head last.
    const auto trail = trailPoints(path, 2.5 * windParticleStep);
    ASSERT_EQ(trail.size(), 3u);
    EXPECT_NEAR(trail.front().x, 0.5, 1e-9);
    EXPECT_NEAR(trail.back().x, 2.5, 1e-9);
    // Far past the end only the points inside the path remain; a long age gives none.
    EXPECT_EQ(trailPoints(path, 12 * windParticleStep).size(), 0u);
    EXPECT_EQ(trailPoints(path, 9 * windParticleStep).size(), 2u);
    // A long path gives the full eight points.
    EXPECT_EQ(trailPoints(std::vector<UnitPoint>(30), 20 * windParticleStep).size(), 8u);

    const WindParticleSeed seed{{0, 0}, 0.5, 4};
    EXPECT_DOUBLE_EQ(windParticleAge(1, seed), 3);
    EXPECT_DOUBLE_EQ(windParticleAge(-3, seed), 3);
    EXPECT_DOUBLE_EQ(windParticleTime(Date::fromReference(100), true), 1.44);
    EXPECT_DOUBLE_EQ(windParticleTime(Date::fromReference(100), false), 72);
    const QColor calm = windSpeedColor(0);
    const QColor fast = windSpeedColor(1);
    EXPECT_NEAR(calm.redF(), 0.24, 1e-3);
    EXPECT_NEAR(fast.blueF(), 0.86, 1e-3);
}

TEST(WindParticles, TrajectoryCacheReusesAnUnchangedPair)
{
    WindParticleTrajectoryCache cache;
    const GFSWindField field = constantWindField(30, 40, 130, 145, 3, 3, 5, 0);
    const WindParticlePreparation* first = &cache.preparation(field, tokyo);
    const auto paths = first->trajectories;
    EXPECT_EQ(&cache.preparation(field, tokyo), first);
    EXPECT_EQ(cache.preparation(field, tokyo).trajectories, paths);
    WindMapViewport wider = tokyo;
    wider.eastLongitude += 1;
    EXPECT_NE(cache.preparation(field, wider).trajectories, paths);
}

} // namespace wind_particles_test
