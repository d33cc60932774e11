// An image list: pictures picked by index.
#pragma once

#include <QIcon>
#include <QList>

namespace tavrel {

struct TImageList {
    QList<QIcon> images;
};

}  // namespace tavrel
