/*
 * Plays podcast audio through an AudioFilePlayer while the slow opening of each file runs on a
 * thread of its own. makeItem starts such a thread, which hands its decoder to the item and queues
 * opened() through the mailbox; opened() settles the item's state, installs it if it is the
 * current one and resumes the coroutines waiting for its duration. Play, pause and seek requests
 * made before then are remembered and applied by install(). Apart from the opening threads, which
 * touch just the item's decoder and the mailbox, the state belongs to the thread that owns the
 * player.
 */
#include "Quillfen/Podcasts/PodcastPlayer.h"

#include "core/Copied.h"
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/AudioFilePlayer.h"
#include "platform/Audio/AudioSystem.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <coroutine>
#include <mutex>
#include <thread>
#include <vector>

namespace quillfen {

namespace {

class OpeningItem final : public PodcastPlayerItem {
public:
    using PodcastPlayerItem::PodcastPlayerItem;

    enum class State { opening, open, failed };
    State state = State::opening;
    double duration = 0;
    // The opened decoder (written by the opening thread before it reports) until the item is played.
    std::unique_ptr<AudioFileDecoder> decoder;
    // Coroutines suspended in OpenWait; settle() resumes them once the state has left opening.
    std::vector<std::coroutine_handle<>> waiters;

    // The state must be set before this call, as the waiters run inside it and read the state at
    // once.
    void settle()
    {
        // The list is moved out first because a resumed coroutine may add a waiter to this item,
        // which would upset a loop over the member itself.
        const auto resumed = std::move(waiters);
        waiters.clear();
        for (const auto waiter : resumed) {
            waiter.resume();
        }
    }
};

// Suspends a coroutine until the item is settled; an item already open or failed doesn't suspend
// it. The shared pointer keeps the item alive meanwhile.
struct OpenWait {
    std::shared_ptr<OpeningItem> item;
    bool await_ready() const noexcept { return item->state != OpeningItem::State::opening; }
    void await_suspend(std::coroutine_handle<> handle) { item->waiters.push_back(handle); }
    void await_resume() const noexcept { }
};

class AudioFilePodcastPlayer final : public PodcastPlayer {
public:
    explicit AudioFilePodcastPlayer(std::shared_ptr<AudioSystem> audio)
        : m_audio(std::move(audio))
        , m_context(std::make_unique<QObject>())
        , m_timer(new QTimer(m_context.get()))
    {
        m_mailbox->context = m_context.get();
        m_timer->setInterval(500);
        QObject::connect(m_timer, &QTimer::timeout, m_context.get(), [this] { tick(); });
    }

    ~AudioFilePodcastPlayer() override
    {
        // Order matters from here on: the mailbox is emptied before the context is deleted, so no
        // opening thread can post to a deleted object.
        m_timer->stop();
        m_player.reset();
        // An opening that still waits on the network is not waited for: it ends by itself (within the
        // decoder's read time-out) and its answer goes nowhere. Awaiting duration loads are told that
        // nothing could be loaded.
        {
            // An opener holds this mutex while it tests the context and posts to it, so once the
            // lock is gained none is halfway through.
            std::lock_guard guard(m_mailbox->mutex);
            m_mailbox->context = nullptr;
        }
        for (auto& opener : m_openers) {
            opener.thread.detach();
        }
        // Deletes the timer, its child, and drops the opened() calls still queued for it, which
        // would otherwise run with a dangling `this`.
        m_context.reset();
        for (const auto& weak : m_items) {
            if (const auto item = weak.lock(); item && item->state == OpeningItem::State::opening) {
                item->state = OpeningItem::State::failed;
                item->settle();
            }
        }
    }

    // Returns at once with an item that is still opening. The thread shares ownership of the item
    // and the mailbox, so both outlast the player if need be.
    std::shared_ptr<PodcastPlayerItem> makeItem(const std::string& url) override
    {
        pruneOpeners();
        auto item = std::make_shared<OpeningItem>(url);
        if (!m_audio) {
            // Nothing can play without a sound system, so nothing is fetched either.
            item->state = OpeningItem::State::failed;
            return item;
        }
        m_items.push_back(item);
        Opener opener;
        opener.done = std::make_shared<std::atomic<bool>>(false);
        // `this` is captured just to be passed on to the queued call, which can run only while the
        // context, and so the player, exists.
        opener.thread = std::thread([this, mailbox = m_mailbox, item, done = opener.done] {
            auto decoder = AudioFileDecoder::open(item->url());
            // Opened before the lock is taken, so that a slow network never makes the destructor
            // wait for the mutex.
            std::lock_guard guard(mailbox->mutex);
            // Only this thread touches the item's decoder until the queued call below runs.
            if (mailbox->context && decoder.ok()) {
                item->decoder = std::move(decoder).value();
            }
            if (mailbox->context) {
                QMetaObject::invokeMethod(
                    mailbox->context, [this, item] { opened(item); }, Qt::QueuedConnection);
            }
            // Set as the thread's last act, so that joining it in pruneOpeners() hardly blocks.
            done->store(true);
        });
        m_openers.push_back(std::move(opener));
        return item;
    }

    // The wish to play survives the change: after play(), a new item starts as soon as it is
    // installed. An item still opening is installed later by opened(). The item must come from
    // makeItem, as the cast is unchecked; null leaves nothing current.
    void replaceCurrentItem(std::shared_ptr<PodcastPlayerItem> item) override
    {
        if (m_player) {
            m_player->close();
        }
        m_installed = false;
        m_playFailed = false;
        // A seek that was waiting belonged to the former item.
        m_pendingSeek.reset();
        m_current = std::static_pointer_cast<OpeningItem>(std::move(item));
        if (m_current && m_current->state == OpeningItem::State::open && m_current->decoder) {
            install();
        }
        updateTimer();
    }

    void play() override
    {
        m_wantsToPlay = true;
        if (m_installed) {
            // A value returned by play() is an error, so an empty result means that playback
            // began.
            m_playFailed = m_player->play().has_value();
        }
        updateTimer();
    }

    void pause() override
    {
        m_wantsToPlay = false;
        if (m_installed) {
            m_player->pause();
        }
        updateTimer();
    }

    void seek(double seconds) override
    {
        if (m_installed) {
            m_player->requestSeek(seconds);
        } else {
            m_pendingSeek = seconds;
        }
    }

    // Reports 1 from play() on, even while the item is still opening, and 0 when paused, failed,
    // finished or without an item.
    double rate() const override
    {
        if (!m_wantsToPlay || !m_current || m_current->state == OpeningItem::State::failed || m_playFailed) {
            return 0;
        }
        return m_installed && m_player->isFinished() ? 0 : 1;
    }

    double currentTime() const override
    {
        if (m_installed) {
            return m_player->currentTime();
        }
        // Before installation the position is the one a waiting seek will go to, or 0.
        return m_pendingSeek.value_or(0);
    }

    void setTimeObserver(TimeObserver observer) override { m_observer = std::move(observer); }

    // Gives no duration for a null item, a failed opening or a duration that isn't above 0.
    QCoro::Task<std::optional<double>> loadDuration(std::shared_ptr<PodcastPlayerItem> item) override
    {
        const auto opening = std::static_pointer_cast<OpeningItem>(std::move(item));
        if (!opening) {
            co_return std::nullopt;
        }
        OpenWait wait{opening};
        co_await wait;
        if (opening->state != OpeningItem::State::open || opening->duration <= 0) {
            co_return std::nullopt;
        }
        co_return copied(opening->duration);
    }

private:
    // Where opening threads deliver their answers; nowhere once the player is gone.
    struct Mailbox {
        // Guards `context` and the handing over of a decoder.
        std::mutex mutex;
        QObject* context = nullptr;
    };

    struct Opener {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // Runs on the context's thread, after the opener has stored the decoder or left it null on
    // failure.
    void opened(const std::shared_ptr<OpeningItem>& item)
    {
        item->state = item->decoder ? OpeningItem::State::open : OpeningItem::State::failed;
        if (item->decoder) {
            // Read before install(), which moves the decoder out of the item.
            item->duration = item->decoder->duration();
        }
        if (item == m_current && item->decoder) {
            install();
        }
        updateTimer();
        // Last, so that resumed coroutines find the state, the duration and the playback already
        // in place.
        item->settle();
    }

    // Needs a current item that still holds its decoder, which passes to the player here. The
    // waiting seek is applied before playback starts, so the beginning isn't heard first.
    void install()
    {
        if (!m_audio) {
            m_playFailed = true;
            return;
        }
        if (!m_player) {
            m_player = std::make_unique<AudioFilePlayer>(m_audio, "Podcast");
        }
        m_player->open(std::move(m_current->decoder));
        m_installed = true;
        if (m_pendingSeek) {
            m_player->requestSeek(*m_pendingSeek);
            m_pendingSeek.reset();
        }
        if (m_wantsToPlay) {
            m_playFailed = m_player->play().has_value();
        }
    }

    void updateTimer()
    {
        if (m_wantsToPlay && m_current) {
            if (!m_timer->isActive()) {
                m_timer->start();
            }
        } else {
            m_timer->stop();
        }
    }

    // The observer is called before the stop, so it also gets the position at which playback
    // ended.
    void tick()
    {
        if (m_observer) {
            m_observer(currentTime());
        }
        // Playback that has stopped by itself (the end, a failure) is reported once, then no more.
        if (rate() <= 0) {
            m_timer->stop();
        }
    }

    // Joins the threads that have finished and forgets items nobody holds; makeItem calls it so
    // that neither list grows without end.
    void pruneOpeners()
    {
        for (auto it = m_openers.begin(); it != m_openers.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = m_openers.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(m_items, [](const std::weak_ptr<OpeningItem>& item) { return item.expired(); });
    }

    std::shared_ptr<AudioSystem> m_audio;
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<Mailbox> m_mailbox = std::make_shared<Mailbox>();
    QTimer* m_timer;
    // Made at the first installation and reused for later items.
    std::unique_ptr<AudioFilePlayer> m_player;
    std::shared_ptr<OpeningItem> m_current;
    // Whether m_player holds the current item; false while that item is still opening.
    bool m_installed = false;
    bool m_wantsToPlay = false;
    bool m_playFailed = false;
    std::optional<double> m_pendingSeek;
    TimeObserver m_observer;
    std::vector<Opener> m_openers;
    // Weak, so that the list keeps no item alive; the destructor uses it to settle those still
    // opening.
    std::vector<std::weak_ptr<OpeningItem>> m_items;
};

} // namespace

std::unique_ptr<PodcastPlayer> makeAudioFilePodcastPlayer(std::shared_ptr<AudioSystem> audio)
{
    return std::make_unique<AudioFilePodcastPlayer>(std::move(audio));
}

} // namespace quillfen
