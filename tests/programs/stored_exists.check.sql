select kept from tally;
