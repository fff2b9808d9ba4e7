// A program that runs a server tool, for the test that kills it meanwhile.
//   tool_helper run TOOLFOLDER PIDFILE   runs TOOLFOLDER's pg_dump (a copy of this
//        program) as the backup does, with the arguments "wait PIDFILE"
//   tool_helper wait PIDFILE             writes its process id to PIDFILE, then
//        runs until it is ended

#include "core/backup/BackupFiles.h"
#include "core/backup/PgTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <iostream>

using namespace soramiru;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 3 && a[1] == u"wait") {
        QSaveFile pid(a[2]);
        if (!pid.open(QIODevice::WriteOnly))
            return 2;
        pid.write(QByteArray::number(QCoreApplication::applicationPid()));
        if (!pid.commit())
            return 2;
        return app.exec();  // no event ever ends it
    }
    if (a.size() == 4 && a[1] == u"run") {
        backup::pgtools::setFolder(a[2]);
        QString error;
        const bool ran = backup::files::runTool(QStringLiteral("pg_dump"), {QStringLiteral("wait"), a[3]}, ServerSettings{}, &error);
        std::cerr << error.toStdString() << '\n';
        return ran ? 0 : 1;
    }
    return 2;
}
