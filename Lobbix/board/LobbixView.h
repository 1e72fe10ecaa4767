#pragma once
// The room-status board: the main frame's central view.

#include <QWidget>

class CLobbixView : public QWidget {
    Q_OBJECT
public:
    explicit CLobbixView(QWidget* parent = nullptr);
};
