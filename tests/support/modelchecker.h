// Qt's QAbstractItemModelTester on a model for as long as the object lives: it checks every
// answer the model gives and every signal it sends against the model/view rules. What it finds
// is collected and read out through Failures(), so a test fails with the tester's own words.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

namespace tavrel::testing {

class ModelChecker {
public:
    explicit ModelChecker(QAbstractItemModel* model) {
        active_ = this;
        previous_ = qInstallMessageHandler(&ModelChecker::Collect);
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelChecker() {
        tester_.reset();
        qInstallMessageHandler(previous_);
        active_ = nullptr;
    }
    ModelChecker(const ModelChecker&) = delete;
    ModelChecker& operator=(const ModelChecker&) = delete;

    // What the tester reported so far, one entry a finding; empty while the model keeps the rules.
    QString Failures() const { return failures_.join(QLatin1Char('\n')); }

private:
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (active_ && context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest")) {
            active_->failures_ << message;
            return;
        }
        if (active_ && active_->previous_) active_->previous_(type, context, message);
    }

    static inline ModelChecker* active_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList failures_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

}  // namespace tavrel::testing
