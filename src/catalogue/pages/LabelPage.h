#pragma once
// The "図書ラベル印刷" page of the book window: the three label windows.

#include <QWidget>

namespace soramiru::catalogue {

class BookPageHost;

class LabelPage : public QWidget {
    Q_OBJECT
public:
    LabelPage(BookPageHost &host, QWidget *parent = nullptr);
};

}  // namespace soramiru::catalogue
