// An image list: pictures of one size, picked by index.
#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

namespace tavrel {

struct TImageList {
    QSize size{16, 16};
    QList<QIcon> images;
};

}  // namespace tavrel
