#pragma once
// "データのバックアップ": a verified copy of the library's data into a folder
// the librarian chooses (a new time-stamped subfolder, or the same folder
// each time), and the way back from such a copy ("復元").

#include "core/backup/BackupAction.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace soramiru {

class TdataBackUpB : public QDialog {
    Q_OBJECT
public:
    TdataBackUpB(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    // Tests fix the clock and answer the folder choices.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    void setFolderChooser(std::function<QString(const QString &start)> choose) { chooseFolder_ = std::move(choose); }

    QLineEdit *sourceEdit() const { return source_; }
    QLineEdit *targetEdit() const { return target_; }
    QLineEdit *destinationEdit() const { return destination_; }
    QRadioButton *timeStampedButton() const { return timeStamped_; }
    QRadioButton *overwriteButton() const { return overwrite_; }
    QPushButton *executeButton() const { return execute_; }
    QPushButton *restoreButton() const { return restore_; }

    void computeDestination();

protected:
    void done(int result) override;

private:
    void executeClicked();
    void restoreClicked();
    backup::Method method() const;

    TDM &dm_;
    Prompter &prompter_;
    backup::BackupAction action_;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
    std::function<QString(const QString &)> chooseFolder_;
    QLineEdit *source_ = nullptr;
    QLineEdit *target_ = nullptr;
    QLineEdit *destination_ = nullptr;
    QRadioButton *timeStamped_ = nullptr;
    QRadioButton *overwrite_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *execute_ = nullptr;
    QPushButton *restore_ = nullptr;
    QPushButton *close_ = nullptr;
    bool stored_ = false;
};

}  // namespace soramiru
