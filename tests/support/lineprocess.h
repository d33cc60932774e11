// A helper process whose standard output the tests read line by line: tavrel-peer, the MPRIS
// recorder. Killed when the object goes.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <string>
#include <vector>

namespace tavrel::testing {

using Lines = std::vector<std::string>;

class LineProcess {
public:
    LineProcess(const QString& program, const QStringList& arguments) {
        process_.start(program, arguments);
    }
    ~LineProcess() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);  // a stopped one cannot die
        process_.kill();
        process_.waitForFinished(5000);
    }

    // True once the process printed "ready".
    bool WaitReady() { return Read(1) == Lines{"ready"}; }

    // The next `count` lines, waiting at most `waitMs` for them.
    Lines Read(std::size_t count, int waitMs = 10000) {
        QElapsedTimer waited;
        waited.start();
        Lines lines;
        while (lines.size() < count) {
            if (process_.canReadLine()) {
                lines.push_back(process_.readLine().chopped(1).toStdString());
            } else if (waited.elapsed() > waitMs || !process_.waitForReadyRead(50)) {
                if (waited.elapsed() > waitMs || process_.state() == QProcess::NotRunning) break;
            }
        }
        return lines;
    }

    // Every line printed until it has been quiet for `quietMs`.
    Lines ReadAll(int quietMs = 300) {
        Lines lines;
        while (true) {
            while (process_.canReadLine()) lines.push_back(process_.readLine().chopped(1).toStdString());
            if (!process_.waitForReadyRead(quietMs)) break;
        }
        while (process_.canReadLine()) lines.push_back(process_.readLine().chopped(1).toStdString());
        return lines;
    }

    void Signal(int signal) { ::kill(static_cast<pid_t>(process_.processId()), signal); }
    QProcess& Process() { return process_; }

private:
    QProcess process_;
};

}  // namespace tavrel::testing
