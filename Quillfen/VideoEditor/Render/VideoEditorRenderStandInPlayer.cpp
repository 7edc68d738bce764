// The stand-in preview player.

#include "Quillfen/VideoEditor/Render/VideoEditorRenderStandInPlayer.h"

namespace quillfen {

namespace {

// Holds either a composition or the mere fact that a file was loaded, and a playhead that loading
// sets to 0 and seek moves, while playing, pausing and redrawing do nothing.
class StandInPlayer final : public VideoEditorCompositionPlayback {
public:
    std::shared_ptr<VideoEditorBuiltComposition> currentItem() const override { return m_item; }
    void replaceCurrentItem(std::shared_ptr<VideoEditorBuiltComposition> composition) override
    {
        m_item = std::move(composition);
        m_hasFile = false;
        m_time = 0;
    }
    void replaceCurrentItemWithFile(const std::string&) override
    {
        m_item.reset();
        m_hasFile = true;
        m_time = 0;
    }
    void play() override { }
    void pause() override { }
    void seek(double seconds) override { m_time = seconds; }
    std::optional<double> currentTime() const override
    {
        // There is a time only while something is loaded. Replacing the item with a null
        // composition unloads everything, and after a file is loaded only the flag tells so.
        if (!m_item && !m_hasFile)
            return std::nullopt;
        return m_time;
    }
    void setPlayedToEndHandler(std::function<void()>) override { }
    void redrawShownFrame() override { }

private:
    std::shared_ptr<VideoEditorBuiltComposition> m_item;
    bool m_hasFile = false;
    double m_time = 0;
};

} // namespace

std::unique_ptr<VideoEditorCompositionPlayback> makeVideoEditorStandInPlayer()
{
    return std::make_unique<StandInPlayer>();
}

} // namespace quillfen
