#pragma once
// The data module: the two databases and the program-wide values, alive for
// the whole run. Every window works through it.

#include "core/db/Database.h"
#include "core/platform/DataFolderUse.h"
#include "core/startup/ProgramValues.h"

#include <memory>

namespace soramiru {

class TDM {
public:
    TDM() = default;

    static QString settingsFileName() { return QStringLiteral("settings.sqlite"); }
    static QString dataFileName() { return QStringLiteral("data.sqlite"); }

    // The settings database of the working folder (WWW).
    Database &settings() { return *settings_; }
    bool hasSettings() const { return settings_ != nullptr; }
    void setSettings(std::unique_ptr<Database> db) { settings_ = std::move(db); }

    // The data database (AAA): the data folder's file or the server.
    Database &data() { return *data_; }
    bool hasData() const { return data_ != nullptr; }
    void setData(std::unique_ptr<Database> db) { data_ = std::move(db); }
    void disconnectData()
    {
        data_.reset();
        dataUse_.reset();
    }
    // Hands the connection over (a restore swaps the file under it and reopens).
    std::unique_ptr<Database> takeData() { return std::move(data_); }

    // This program's registration as a user of the local data folder.
    const platform::DataFolderUse *dataUse() const { return dataUse_.get(); }
    void setDataUse(std::unique_ptr<platform::DataFolderUse> use) { dataUse_ = std::move(use); }

    ProgramValues values;

private:
    std::unique_ptr<Database> settings_;
    std::unique_ptr<Database> data_;
    std::unique_ptr<platform::DataFolderUse> dataUse_;
};

}  // namespace soramiru
