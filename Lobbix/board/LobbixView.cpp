#include "LobbixView.h"

CLobbixView::CLobbixView(QWidget* parent)
    : QWidget(parent)
{
}
