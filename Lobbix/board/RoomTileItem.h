#pragma once
// The item of one tile in the board and in the room-status management list.

#include <QString>

class CRoomTileItem {
public:
    CRoomTileItem() = default;
    CRoomTileItem(int index, QString name, int state, int type)
        : nbhIndex(index), strbhname(std::move(name)), nbhzt(state), nlxbh(type)
    {
    }
    virtual ~CRoomTileItem() = default;

    int nbhIndex = 0;     // key in tbl_base_bhsz
    QString strbhname;    // the name shown and handed to the dialogs
    int nbhzt = 0;        // NumberState when the list was filled
    int nlxbh = 0;        // type; 0 where the holder does not group by type
};
