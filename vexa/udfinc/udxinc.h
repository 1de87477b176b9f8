/*
 * udxinc.h - Netezza's C++ UDX interface as generated functions use it: a
 * function is a class derived from Udf whose evaluate() reads its
 * arguments (isArgNull, doubleArg, stringArg) and returns its result
 * through the NZ_UDX_RETURN_* macros; stringReturnInfo() gives the result
 * buffer with its size.  The engine hands each call a frame of arguments.
 */
#ifndef UDXINC_H
#define UDXINC_H

#include <stddef.h>

namespace nz {
namespace udx {

typedef int ReturnValue;

struct StringArg {
    char *data;
    int length;
};
struct StringReturn {
    char *data;
    int size; /* the buffer's size; the result's length once returned */
};

// One call as the engine sets it up before evaluate().
struct UdxFrame {
    int nargs;
    const bool *nulls;
    const double *doubles;
    StringArg *strings;
    StringReturn *result;
    bool resultNull;
    double resultDouble;
    bool resultIsString;
};

class Udf {
  public:
    virtual ~Udf() {}
    virtual ReturnValue evaluate() = 0;
    void setFrame(UdxFrame *f) { frame_ = f; }

  protected:
    bool isArgNull(int n) const { return frame_->nulls[n]; }
    double doubleArg(int n) const { return frame_->doubles[n]; }
    StringArg *stringArg(int n) const { return &frame_->strings[n]; }
    StringReturn *stringReturnInfo() const { return frame_->result; }
    ReturnValue returnNull()
    {
        frame_->resultNull = true;
        return 0;
    }
    ReturnValue returnDouble(double d)
    {
        frame_->resultNull = false;
        frame_->resultDouble = d;
        return 0;
    }
    ReturnValue returnString(StringReturn *)
    {
        frame_->resultNull = false;
        frame_->resultIsString = true;
        return 0;
    }

  private:
    UdxFrame *frame_ = nullptr;
};

} // namespace udx
} // namespace nz

#define NZ_UDX_RETURN_NULL() return returnNull()
#define NZ_UDX_RETURN_DOUBLE(x) return returnDouble(x)
#define NZ_UDX_RETURN_STRING(r) return returnString(r)

#endif
