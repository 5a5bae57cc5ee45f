/*
 * Scales byte counts by powers of 1000: 1500000 reads "1.5 MB".
 */
#include "screens/modals/bytecounttext.h"

#include <QLocale>

namespace tarvel {

QString byteCountText(qint64 bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

} // namespace tarvel
