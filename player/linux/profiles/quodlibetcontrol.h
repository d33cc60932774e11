// Quod Libet's control FIFO ("control" in its own folder, see ControlPath): the channel its own
// command line hands each request over on, one command ("enqueue-files PATH", "stop", "status")
// per request, each framed as NUL, the command, NUL, the path its answer is to be written to, NUL.
// Quod Libet handles the requests in the order they arrive, from its main loop.
//
// Every request of a batch goes in one write of at most PIPE_BUF bytes together with whole others,
// so Quod Libet never reads part of one (half a path would reach it as a command of its own), and
// a file name may hold any byte but NUL, a line break included. The requests whose answer is not
// wanted are answered to /dev/null. One whose answer is wanted is answered into a FIFO of our own
// (in a private folder), opened for reading before the request goes, so Quod Libet never waits
// there. Its answer also tells that Quod Libet has handled everything sent before it.
//
// The FIFO is written to only when it is one, owned by the player's user, and held open by the
// player's own process: the folder is the player's, but nothing else may stand in for it.
//
// A request that finds the FIFO full waits until the deadline; what is still unwritten then is
// written, in order, before the next batch. An answer not come by its deadline is still read
// later; while one has been missing for the hung threshold, nothing more is sent (the Linux form
// of SMTO_ABORTIFHUNG), until it comes.
//
// Use from one thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrel {

// Quod Libet's answer to "status", one line: "playing" or "paused", then its browser, volume,
// order, repeat and the song's progress. Whether it plays; none for an answer of another form.
std::optional<bool> QuodLibetPlays(const QByteArray& answer);

// Whether Quod Libet's reader of MP3 files finds MPEG audio in the file at `path`: past any ID3v2
// tags, within the first MiB, a frame header followed by another (a lone frame with a VBR header,
// which it may also take, is no real file). A file it cannot read it queues as an empty entry that breaks its queue (its listing,
// its --print-queue) until it restarts; such a file is not handed over.
bool QuodLibetReads(const QByteArray& path);

class QuodLibetControl {
public:
    using Clock = std::chrono::steady_clock;

    // `controlPath`: the FIFO; `pid`: the player process that must hold it open.
    QuodLibetControl(QByteArray controlPath, qint64 pid, Clock::duration hungAfter);
    ~QuodLibetControl();
    QuodLibetControl(const QuodLibetControl&) = delete;
    QuodLibetControl& operator=(const QuodLibetControl&) = delete;

    // Where the Quod Libet of `environment` keeps its FIFO: $QUODLIBET_USERDIR, else its
    // configuration folder ($XDG_CONFIG_HOME or ~/.config, then "quodlibet"), else ~/.quodlibet
    // where only that one exists. Empty when the environment names no absolute folder (a relative
    // one Quod Libet would take from its working folder).
    static QByteArray ControlPath(const QProcessEnvironment& environment);

    // Whether `command` can be sent as one request: no NUL, and its frame within PIPE_BUF.
    static bool Fits(std::string_view command);

    // Sends `commands` in order, after whatever an earlier batch left unwritten. With `answer`,
    // the last command's answer is waited for until `deadline` too and put there (at most
    // kMostAnswer bytes; a longer one is read to its end and counts as none). True when every
    // command was written and, where asked, answered in time. Commands that do not fit are not
    // sent (false).
    bool Send(const std::vector<QByteArray>& commands, Clock::time_point deadline, QByteArray* answer = nullptr);

    // True while an answer has been missing for the hung threshold or more.
    bool Hung();

    static constexpr qsizetype kMostAnswer = 4096;
    // Room kept in each frame for the answer path.
    static constexpr std::size_t kMostAnswerPath = 256;
    // Answers awaited at once at most; past that nothing more is asked until one has come.
    static constexpr std::size_t kMostOutstanding = 8;

private:
    struct Outstanding {
        int fd = -1;
        QByteArray path;
        Clock::time_point since;
    };
    // The FIFO opened for writing, checked as above; -1 when it is not there or not the player's.
    int OpenControl() const;
    // A FIFO of our own for an answer, open for reading; fd -1 when none could be made.
    Outstanding NewAnswer();
    // Reads the answer of `waiting` until `deadline`: true once it has ended (whole in `answer`,
    // when given, unless longer than kMostAnswer).
    static bool Await(Outstanding& waiting, Clock::time_point deadline, QByteArray* answer, bool* tooLong);
    // Takes in the answers that have come, without waiting.
    void Reap();
    // Drops an answer FIFO; one still unanswered is first turned into a plain file, so that
    // Quod Libet's late answer lands there rather than waiting for a reader that is gone.
    void Drop(Outstanding& waiting, bool answered);

    QByteArray controlPath_;
    qint64 pid_;
    Clock::duration hungAfter_;
    QByteArray folder_;  // private folder of the answer FIFOs, made on first use
    unsigned serial_ = 0;
    QList<QByteArray> unwritten_;  // frames still to be written, in order
    std::vector<Outstanding> outstanding_;
};

}  // namespace tavrel
