#include "player/linux/profilebase/remotecommand.h"

#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>

namespace tavrel {

namespace {

int MillisecondsUntil(PeerCalls::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PeerCalls::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

// A program still running when the carrier goes is the player's business now: it is left to end
// on its own, reachable, since deleting a QProcess kills it.
void LeaveRunning(std::unique_ptr<QProcess> process) {
    static std::vector<std::unique_ptr<QProcess>>* const left = new std::vector<std::unique_ptr<QProcess>>;
    std::erase_if(*left, [](const std::unique_ptr<QProcess>& p) { return p->state() == QProcess::NotRunning; });
    left->push_back(std::move(process));
}

}  // namespace

RemoteCommands::RemoteCommands(Clock::duration hungAfter) : hungAfter_(hungAfter) {}

RemoteCommands::~RemoteCommands() {
    for (auto& [player, running] : running_)
        if (running.process->state() != QProcess::NotRunning) LeaveRunning(std::move(running.process));
}

bool RemoteCommands::IsHung(const QString& player) {
    const auto found = running_.find(player);
    if (found == running_.end()) return false;
    if (found->second.process->state() == QProcess::NotRunning) {
        running_.erase(found);
        return false;
    }
    return Clock::now() - found->second.since >= hungAfter_;
}

bool RemoteCommands::Finish(const QString& player, Clock::time_point deadline) {
    const auto found = running_.find(player);
    if (found == running_.end()) return true;
    QProcess& process = *found->second.process;
    if (process.state() != QProcess::NotRunning) process.waitForFinished(std::max(MillisecondsUntil(deadline), 1));
    if (process.state() != QProcess::NotRunning) return false;
    running_.erase(found);
    return true;
}

bool RemoteCommands::Run(const QString& player, const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, int timeoutMs, QByteArray* output,
                         const QByteArray* input) {
    if (IsHung(player)) return false;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    // The request before goes first: the player takes them in the order they were given.
    if (!Finish(player, deadline)) return false;
    const QString executable =
        program.startsWith(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) return false;

    auto process = std::make_unique<QProcess>();
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    // What it reads goes in a file of this user's only, which it has open from its start: a
    // pipe would block this thread once full, and the program may outlive the wait.
    QTemporaryFile reads;
    if (input) {
        if (!reads.open() || reads.write(*input) != input->size() || !reads.flush()) return false;
        process->setStandardInputFile(reads.fileName());
    } else {
        process->setStandardInputFile(QProcess::nullDevice());
    }
    if (output) {
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setStandardErrorFile(QProcess::nullDevice());
    } else {
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
    }
    process->start();
    // waitFor* run none of this thread's events.
    if (!process->waitForStarted(std::max(MillisecondsUntil(deadline), 1))) {
        if (process->state() == QProcess::NotRunning) return false;
    }
    QByteArray printed;
    while (process->state() != QProcess::NotRunning && Clock::now() < deadline) {
        process->waitForFinished(std::max(MillisecondsUntil(deadline), 1));
        if (output && printed.size() < kMostOutput) printed += process->readAllStandardOutput();
    }
    if (process->state() != QProcess::NotRunning) {
        running_[player] = Running{std::move(process), start};
        return false;
    }
    if (output) {
        printed += process->readAllStandardOutput();
        *output = printed.left(kMostOutput);
    }
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

}  // namespace tavrel
