#pragma once
// One room of a registration card: the room, its price and rate mode, the
// stay's start and expected departure, and the guest who stays in it. The
// check-in fills it from the dialog; the change of registration and the
// deposit dialog fill it from the room's usage row of an open bill.

#include <QDateTime>
#include <QString>

#include <platform/Clock.h>

class CRoomRegItem {
public:
    int m_nUsageId = 0;        // nkdbhsysy; 0 while the room is not saved
    int m_nRoomIndex = 0;      // nbhIndex
    QString m_strRoomNo;       // strbhname
    double m_fPrice = 0.0;     // fjg: price of one charge unit
    QDateTime m_dtStart = platform::WorkstationNow(); // dtkssj
    QDateTime m_dtEnd = platform::WorkstationNow();   // dtjssj: expected departure
    int m_nRateMode = 0;       // nfs: -2 24-hour room, -1 hourly room, else the room type
    int m_bNoCharge = 0;       // nbjsbjf: 1 = no room charge
    int m_nPersons = 1;        // nddrs
    QString m_strDeptName;     // strbmmc
    QString m_strGuestName;    // strname
    QString m_strIdType;       // strzjlx
    QString m_strIdNumber;     // strzjhm
    QString m_strAddress;      // strJtzz
    QString m_strPhone;        // strLxdh; left empty when loaded from a bill
};
