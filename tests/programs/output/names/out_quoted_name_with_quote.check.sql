SELECT "k""x", y FROM out9;
